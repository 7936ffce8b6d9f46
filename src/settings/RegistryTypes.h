#pragma once

#include <QtGlobal>

namespace kestrine {

// Predefined root keys (hives). The handle values are the registry's; error texts show
// them as signed decimals (HKEY_LOCAL_MACHINE gives -2147483646).
inline constexpr quint32 HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr quint32 HKEY_CURRENT_USER = 0x80000001u;
inline constexpr quint32 HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr quint32 HKEY_USERS = 0x80000003u;
inline constexpr quint32 HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr quint32 HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr quint32 HKEY_DYN_DATA = 0x80000006u;

// Registry value type codes.
inline constexpr quint32 REG_NONE = 0;
inline constexpr quint32 REG_SZ = 1;
inline constexpr quint32 REG_EXPAND_SZ = 2;
inline constexpr quint32 REG_BINARY = 3;
inline constexpr quint32 REG_DWORD = 4;
inline constexpr quint32 REG_DWORD_BIG_ENDIAN = 5;
inline constexpr quint32 REG_LINK = 6;
inline constexpr quint32 REG_MULTI_SZ = 7;

// Status codes the store answers with, numbered as the registry numbers them.
inline constexpr qint32 ERROR_SUCCESS = 0;
inline constexpr qint32 ERROR_FILE_NOT_FOUND = 2;     // key or value absent
inline constexpr qint32 ERROR_ACCESS_DENIED = 5;      // store not writable; key has subkeys
inline constexpr qint32 ERROR_INVALID_HANDLE = 6;     // not a predefined root key
inline constexpr qint32 ERROR_INVALID_DATA = 13;      // value type the class does not write
inline constexpr qint32 ERROR_REGISTRY_IO_FAILED = 1016; // store file cannot be read
inline constexpr qint32 ERROR_KEY_DELETED = 1018;        // key vanished between open and write

// The signed decimal form of a hive handle, as error descriptions show it.
inline constexpr qint32 HiveAsSigned(quint32 hive) { return static_cast<qint32>(hive); }

} // namespace kestrine
