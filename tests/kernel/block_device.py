"""The dump device at the block level, for the kernel-stack test.

A disk image is built with mkfs.fat and mtools (an MBR, one FAT16 volume labelled
MSXDEV holding T-DRIVER.DMP, DUMP.ROM and CMD.CMD) and served over NBD on a Unix socket.
The server acts as the device's firmware would: any written 512-byte sector that carries
the marker and a valid CRC-16 is taken as a command, wherever the FAT driver put it,
and reads of DUMP.ROM's sectors return the bank that the last selection chose. Plain
disks (an ordinary stick) are served by the same server without a firmware.

Every request, every command and every read of DUMP.ROM goes to one log shared by all
disks, in the order the server received them. Reads in the gap between the MBR and the
volume are the guest's scenario marks: the guest reads block MARK_BASE + n of 4 KiB to
say that scenario n begins.
"""

import mmap
import os
import socket
import struct
import subprocess
import threading

SECTOR = 512
PARTITION_START = 1 << 20
MARK_BASE = 16  # in 4 KiB blocks: marks lie from 64 KiB on, well inside the gap
MARK_BLOCK = 4096

BANK_SIZE = 0x10000
BANK_COUNT = 32
BANK_SELECT_ADDRESS = 0x7FF2
FIRMWARE_ID_OFFSET = 0x8000
DRIVER_FILE_SIZE = 0x10000

MARKER = 0x5A
CLASS_DUMP = 0x14
CODE_BEGIN = 0x01
CODE_WRITE_BYTE = 0x03


def crc16_xmodem(data):
    reg = 0
    for byte in data:
        reg ^= byte << 8
        for _ in range(8):
            reg = ((reg << 1) ^ 0x1021) if reg & 0x8000 else (reg << 1)
            reg &= 0xFFFF
    return reg


def is_command_sector(sector):
    return (len(sector) == SECTOR and sector[0] == MARKER and
            crc16_xmodem(sector[:510]) == struct.unpack(">H", sector[510:512])[0])


# ---------------------------------------------------------------------------------
# Building the disks


def _run(args):
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} failed: {result.stderr.strip()}")


def _mbr(sector_size, volume_bytes):
    start = PARTITION_START // sector_size
    count = volume_bytes // sector_size
    entry = struct.pack("<B3sB3sII", 0, b"\xfe\xff\xff", 0x0E, b"\xfe\xff\xff", start, count)
    mbr = bytearray(sector_size)
    mbr[446:446 + 16] = entry
    mbr[510:512] = b"\x55\xaa"
    return bytes(mbr)


def build_disk(path, folder, label, files, volume_bytes, sector_size=SECTOR):
    """Writes a disk image: an MBR, and from 1 MiB one FAT16 volume with the given
    label holding files ({name: bytes}, copied in that order)."""
    volume = os.path.join(folder, os.path.basename(path) + ".volume")
    if os.path.exists(volume):
        os.unlink(volume)
    # One sector per cluster on large sectors: FAT16 needs at least 4085 clusters.
    per_cluster = ["-s", "1"] if sector_size > SECTOR else []
    _run(["mkfs.fat", "-F", "16", "-S", str(sector_size), *per_cluster, "-n", label, "-C",
          volume, str(volume_bytes // 1024)])
    for name, content in files.items():
        source = os.path.join(folder, "content-" + name)
        with open(source, "wb") as out:
            out.write(content)
        _run(["mcopy", "-i", volume, source, "::" + name])
        os.unlink(source)
    with open(path, "wb") as disk, open(volume, "rb") as fs:
        disk.write(_mbr(sector_size, volume_bytes))
        disk.seek(PARTITION_START)
        while chunk := fs.read(1 << 20):
            disk.write(chunk)
    os.unlink(volume)


def file_extents(image, name):
    """The byte ranges (disk offset, file offset, length) that the root directory
    file `name` occupies on a disk made by build_disk, from its FAT16 volume."""
    base = PARTITION_START
    boot = image[base:base + 512]
    sector_size, per_cluster, reserved, fats, root_entries = struct.unpack_from("<HBHBH", boot, 11)
    fat_sectors = struct.unpack_from("<H", boot, 22)[0]
    fat_at = base + reserved * sector_size
    root_at = fat_at + fats * fat_sectors * sector_size
    data_at = root_at + root_entries * 32
    data_at = (data_at + sector_size - 1) // sector_size * sector_size
    cluster_bytes = per_cluster * sector_size
    short = name.split(".")
    wanted = short[0].ljust(8).encode() + (short[1] if len(short) > 1 else "").ljust(3).encode()
    for at in range(root_at, root_at + root_entries * 32, 32):
        entry = image[at:at + 32]
        if entry[0] == 0:
            break
        if entry[:11] != wanted:
            continue
        cluster = struct.unpack_from("<H", entry, 26)[0]
        size = struct.unpack_from("<I", entry, 28)[0]
        extents = []
        offset = 0
        while offset < size and 2 <= cluster < 0xFFF8:
            length = min(cluster_bytes, size - offset)
            extents.append((data_at + (cluster - 2) * cluster_bytes, offset, length))
            offset += length
            cluster = struct.unpack_from("<H", image, fat_at + cluster * 2)[0]
        if offset != size:
            raise RuntimeError(f"{name}: cluster chain shorter than the file")
        return extents
    raise RuntimeError(f"{name} not found in the root directory")


def driver_file(firmware_id):
    content = bytearray(DRIVER_FILE_SIZE)
    content[FIRMWARE_ID_OFFSET:FIRMWARE_ID_OFFSET + len(firmware_id)] = firmware_id
    return bytes(content)


def build_device_disk(path, folder, firmware_id, volume_bytes, sector_size=SECTOR):
    """The dump device's disk. DUMP.ROM holds a placeholder: its reads are served
    from the cartridge."""
    build_disk(path, folder, "MSXDEV", {
        "T-DRIVER.DMP": driver_file(firmware_id),
        "DUMP.ROM": b"\xee" * BANK_SIZE,
        "CMD.CMD": b"",
    }, volume_bytes, sector_size)


# ---------------------------------------------------------------------------------
# The log


class Log:
    """One list of events for all disks, in the order the server handled them.
    Each event is a dict with at least 'disk' and 'kind'."""

    def __init__(self):
        self.events = []
        self.lock = threading.Lock()

    def add(self, **event):
        with self.lock:
            self.events.append(event)

    def snapshot(self):
        with self.lock:
            return list(self.events)


def format_event(event):
    fields = " ".join(f"{k}={v}" for k, v in event.items() if k not in ("disk", "kind"))
    return f"{event['disk']}: {event['kind']} {fields}".rstrip()


# ---------------------------------------------------------------------------------
# The disks


class Disk:
    """A plain disk: reads and writes go to the image file."""

    def __init__(self, name, path, log, sector_size=SECTOR):
        self.name = name
        self.sector_size = sector_size
        self.log = log
        self.lock = threading.Lock()
        self._file = open(path, "r+b")
        self.size = os.fstat(self._file.fileno()).st_size
        self.image = mmap.mmap(self._file.fileno(), self.size)

    def close(self):
        self.image.flush()
        self.image.close()
        self._file.close()

    def read(self, offset, length):
        with self.lock:
            if PARTITION_START > offset >= MARK_BASE * MARK_BLOCK:
                self.log.add(disk=self.name, kind="mark",
                             scenario=(offset - MARK_BASE * MARK_BLOCK) // MARK_BLOCK)
            self.log.add(disk=self.name, kind="read", offset=offset, length=length)
            return self.serve(offset, length)

    def serve(self, offset, length):
        return bytes(self.image[offset:offset + length])

    def write(self, offset, data):
        with self.lock:
            self.log.add(disk=self.name, kind="write", offset=offset, length=len(data))
            self.image[offset:offset + len(data)] = data
            self.take_written(offset, data)

    def take_written(self, offset, data):
        pass

    def flush(self):
        with self.lock:
            self.log.add(disk=self.name, kind="flush")


class DumpDevice(Disk):
    """The dump device: executes command sectors as they are written and serves the
    selected bank in DUMP.ROM's sectors."""

    def __init__(self, name, path, log, cartridge, sector_size=SECTOR):
        super().__init__(name, path, log, sector_size)
        self.cartridge = cartridge
        self.bank = None  # no bank until the begin command powers the cartridge
        self.dump_extents = file_extents(self.image, "DUMP.ROM")

    def take_written(self, offset, data):
        for at in range(0, len(data) - SECTOR + 1, SECTOR):
            sector = data[at:at + SECTOR]
            if is_command_sector(sector):
                self.execute(offset + at, sector)

    def execute(self, disk_offset, sector):
        command_class, code = sector[1], sector[2]
        if command_class == CLASS_DUMP and code == CODE_BEGIN:
            self.bank = 0
            self.log.add(disk=self.name, kind="begin", at=disk_offset)
        elif command_class == CLASS_DUMP and code == CODE_WRITE_BYTE:
            address = struct.unpack_from("<H", sector, 4)[0]
            value = sector[12]
            self.log.add(disk=self.name, kind="write-byte", at=disk_offset,
                         address=f"0x{address:04x}", value=value)
            if address == BANK_SELECT_ADDRESS and self.bank is not None:
                self.bank = value % BANK_COUNT
        else:
            self.log.add(disk=self.name, kind="command", at=disk_offset,
                         command_class=f"0x{command_class:02x}", code=f"0x{code:02x}")

    def serve(self, offset, length):
        data = bytearray(self.image[offset:offset + length])
        for disk_at, file_at, extent in self.dump_extents:
            start = max(offset, disk_at)
            end = min(offset + length, disk_at + extent)
            if start >= end:
                continue
            piece = file_at + (start - disk_at)
            count = end - start
            if self.bank is None:
                data[start - offset:end - offset] = b"\xff" * count  # unpowered: open bus
            else:
                bank = self.cartridge[self.bank * BANK_SIZE:(self.bank + 1) * BANK_SIZE]
                data[start - offset:end - offset] = bank[piece:piece + count]
            self.log.add(disk=self.name, kind="dump-read", file_offset=piece, length=count,
                         bank=self.bank)
        return bytes(data)


# ---------------------------------------------------------------------------------
# NBD (fixed newstyle handshake, simple replies)

NBD_MAGIC = 0x4E42444D41474943
OPTS_MAGIC = 0x49484156454F5054
REPLY_MAGIC = 0x3E889045565A9
REQUEST_MAGIC = 0x25609513
SIMPLE_REPLY_MAGIC = 0x67446698

FLAG_FIXED_NEWSTYLE = 1
FLAG_NO_ZEROES = 2
OPT_EXPORT_NAME = 1
OPT_ABORT = 2
OPT_INFO = 6
OPT_GO = 7
REP_ACK = 1
REP_INFO = 3
REP_ERR_UNSUP = (1 << 31) + 1
REP_ERR_UNKNOWN = (1 << 31) + 6
INFO_EXPORT = 0
TRANSMIT_FLAGS = 1 | 4 | 8  # has flags, sends flush, sends FUA
CMD_READ, CMD_WRITE, CMD_DISC, CMD_FLUSH = 0, 1, 2, 3
CMD_FLAG_FUA = 1
EINVAL = 22


def _recv(sock, count):
    data = bytearray()
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError("client went away")
        data += chunk
    return bytes(data)


class NbdServer:
    """Serves disks by export name on one Unix socket, one thread per connection."""

    def __init__(self, socket_path, disks):
        self.disks = {disk.name: disk for disk in disks}
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(socket_path)
        self.listener.listen(8)
        self.errors = []
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def close(self):
        self.listener.close()

    def _accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        try:
            with conn:
                disk = self._handshake(conn)
                if disk is not None:
                    self._transmit(conn, disk)
        except ConnectionError:
            pass
        except Exception as error:  # reported by the test, never lost in a thread
            self.errors.append(repr(error))

    def _option_reply(self, conn, option, reply, data=b""):
        conn.sendall(struct.pack(">QIII", REPLY_MAGIC, option, reply, len(data)) + data)

    def _handshake(self, conn):
        conn.sendall(struct.pack(">QQH", NBD_MAGIC, OPTS_MAGIC, FLAG_FIXED_NEWSTYLE | FLAG_NO_ZEROES))
        client_flags = struct.unpack(">I", _recv(conn, 4))[0]
        while True:
            magic, option, length = struct.unpack(">QII", _recv(conn, 16))
            if magic != OPTS_MAGIC:
                raise RuntimeError("bad option magic")
            data = _recv(conn, length)
            if option == OPT_EXPORT_NAME:
                disk = self.disks.get(data.decode())
                if disk is None:
                    return None
                reply = struct.pack(">QH", disk.size, TRANSMIT_FLAGS)
                if not client_flags & FLAG_NO_ZEROES:
                    reply += bytes(124)
                conn.sendall(reply)
                return disk
            if option in (OPT_GO, OPT_INFO):
                name_length = struct.unpack_from(">I", data)[0]
                disk = self.disks.get(data[4:4 + name_length].decode())
                if disk is None:
                    self._option_reply(conn, option, REP_ERR_UNKNOWN)
                    continue
                info = struct.pack(">HQH", INFO_EXPORT, disk.size, TRANSMIT_FLAGS)
                self._option_reply(conn, option, REP_INFO, info)
                self._option_reply(conn, option, REP_ACK)
                if option == OPT_GO:
                    return disk
                continue
            if option == OPT_ABORT:
                self._option_reply(conn, option, REP_ACK)
                return None
            self._option_reply(conn, option, REP_ERR_UNSUP)

    def _transmit(self, conn, disk):
        while True:
            magic, flags, kind, handle, offset, length = struct.unpack(">IHHQQI", _recv(conn, 28))
            if magic != REQUEST_MAGIC:
                raise RuntimeError("bad request magic")
            if kind == CMD_DISC:
                return
            if kind == CMD_READ:
                if offset + length > disk.size:
                    conn.sendall(struct.pack(">IIQ", SIMPLE_REPLY_MAGIC, EINVAL, handle))
                    continue
                data = disk.read(offset, length)
                conn.sendall(struct.pack(">IIQ", SIMPLE_REPLY_MAGIC, 0, handle) + data)
            elif kind == CMD_WRITE:
                data = _recv(conn, length)
                error = EINVAL if offset + length > disk.size else 0
                if not error:
                    disk.write(offset, data)
                    if flags & CMD_FLAG_FUA:
                        disk.flush()
                conn.sendall(struct.pack(">IIQ", SIMPLE_REPLY_MAGIC, error, handle))
            elif kind == CMD_FLUSH:
                disk.flush()
                conn.sendall(struct.pack(">IIQ", SIMPLE_REPLY_MAGIC, 0, handle))
            else:
                conn.sendall(struct.pack(">IIQ", SIMPLE_REPLY_MAGIC, EINVAL, handle))
