// Descriptors kept in reserve for the save at the end of the session.
#pragma once

#include <vector>

namespace w16 {

// A few descriptors held open (on /dev/null) from the start of the session and given back when
// its end goes ahead, so that the programs' saves then (a profile: the file read again, its
// directory, the new file) can open their files even when the process has run out of descriptors
// meanwhile (many clients, a program that leaks them).
class DescriptorReserve {
  public:
    // Enough for two saves at once.
    static constexpr int kSize = 8;
    DescriptorReserve();
    ~DescriptorReserve();
    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;

    // Gives the descriptors back to the process.
    void release();

  private:
    std::vector<int> fds_;
};

}  // namespace w16
