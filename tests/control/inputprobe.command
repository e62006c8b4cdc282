# The probe program as a command of its own, as a program's folder describes its command.
Module: INPUTPROBE
Defaults: --clock virtual

usage: inputprobe [OPTIONS]
The input probe of the tests, on drive {drive_c}.
