// The msxdump library: everything below the two programs, for a program of one's own
// that talks to the dump device or checks what it read. One header for all of it.
//
//   Win32-shaped system calls   platform/api.h (the real API on Windows)
//   Checksums and cipher        crc16 (device), CRC-32, SHA-1, Blowfish
//   Host helpers                console colour, file helpers, the staged save of a
//                               file, text made safe for a terminal, program session
//   The device                  discovery (find_dump_device, probe_drive), the command
//                               sector, transport, the dump and service commands,
//                               uncached reads
//   Checks of what was read     differing ranges, stuck data lines
//   The run report              its document, writer and strict reader; JSON text
#pragma once

#include "platform/api.h"

#include "crypto/blowfish.h"
#include "crypto/crc32.h"
#include "crypto/sha1.h"

#include "host/console.h"
#include "host/files.h"
#include "host/program_session.h"
#include "host/shown_text.h"
#include "host/staged_file.h"

#include "device/claim.h"
#include "device/command_sector.h"
#include "device/crc16.h"
#include "device/drive.h"
#include "device/drive_probe.h"
#include "device/dump_commands.h"
#include "device/service_commands.h"
#include "device/transport.h"
#include "device/uncached_read.h"
#include "device/whole_file.h"

#include "check/data_lines.h"
#include "check/differences.h"

#include "report/json.h"
#include "report/run_report.h"
