// Drive types of our Win32 layer, told from the file system that holds a path.
//
// Network file systems (NFS, SMB/CIFS, AFS, Coda, NCP, 9P, Ceph, Lustre, GPFS)
// are DRIVE_REMOTE, ISO 9660 and UDF are DRIVE_CDROM, a path that
// does not exist is DRIVE_NO_ROOT_DIR, and any other file system is DRIVE_FIXED.
#pragma once

#include "win32/WinTypes.h"

#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u
#define DRIVE_REMOTE 4u
#define DRIVE_CDROM 5u
#define DRIVE_RAMDISK 6u

// The type of the drive that holds `lpRootPathName` (a folder; '\' and '/' both
// separate folders). The platform takes a drive's root ("C:\"); here any folder
// is accepted, and the file system that holds it decides. Null means the working
// folder.
UINT GetDriveTypeA(LPCSTR lpRootPathName);

// ---- Choosing the answer (our own addition, for tests) ---------------------------

// A function that answers GetDriveTypeA in place of the file systems, or null to
// ask them again. Returns the previous function.
typedef UINT (*DriveTypeResolver)(LPCSTR lpRootPathName);
DriveTypeResolver DriveTypeSetResolver(DriveTypeResolver resolver);

// The drive type of a file system magic number as statfs reports it.
UINT DriveTypeFromFileSystem(uint64_t magic);
