/*
 * Maps a path to a Windows drive-type code from the filesystem magic number that statfs reports,
 * sorting it into remote, optical or fixed. A resolver set through DriveTypeSetResolver is held
 * atomically and, while it is non-null, answers every GetDriveTypeA call in place of statfs.
 */
#include "win32/DriveType.h"

#include <sys/vfs.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace {

std::atomic<DriveTypeResolver> gResolver{nullptr};

}  // namespace

DriveTypeResolver DriveTypeSetResolver(DriveTypeResolver resolver) { return gResolver.exchange(resolver); }

UINT DriveTypeFromFileSystem(uint64_t magic) {
  switch (magic) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x0BD00BD0:  // Lustre
    case 0x47504653:  // GPFS
      return DRIVE_REMOTE;
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
      return DRIVE_CDROM;
    default:
      return DRIVE_FIXED;
  }
}

UINT GetDriveTypeA(LPCSTR lpRootPathName) {
  if (DriveTypeResolver resolver = gResolver.load()) return resolver(lpRootPathName);
  // A null or empty root means the current directory, and backslashes become slashes so that
  // Windows-style paths reach statfs.
  std::string path = lpRootPathName && *lpRootPathName ? lpRootPathName : ".";
  for (char& c : path)
    if (c == '\\') c = '/';
  struct statfs fs;
  // Retries while interrupted; a missing path or non-directory component gives DRIVE_NO_ROOT_DIR,
  // any other failure DRIVE_UNKNOWN.
  while (statfs(path.c_str(), &fs) != 0) {
    if (errno == EINTR) continue;
    return (errno == ENOENT || errno == ENOTDIR) ? DRIVE_NO_ROOT_DIR : DRIVE_UNKNOWN;
  }
  // Narrowing to 32 bits first strips sign extension from a signed f_type, so high-bit magics
  // still match their cases.
  return DriveTypeFromFileSystem(uint64_t(uint32_t(fs.f_type)));
}
