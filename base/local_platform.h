#pragma once
// What the local state needs from the system, one file per platform (local_platform_win.cpp,
// local_platform_posix.cpp). Paths are UTF-8; the Windows side converts them at each call.
#include <cstddef>
#include <optional>
#include <string>

namespace VuzErurid::LocalPlatform {

char Separator();
bool RunsOnWindows();
// The Windows major version (0 when it cannot be asked, or elsewhere).
int AskWindowsMajor();

// The user's roaming application data (the data folder's base), the same folder asked to exist (the
// GUID file's base), and the user's documents (the older GUID place). Empty when unknown.
std::string UserDataBase();
std::string GuidBase();
std::string DocumentsBase();
std::string ProgramFilePath();

enum class PathState { Exists, Missing, Unknown };
PathState QueryPath(const std::string& path);
bool MakeFolder(const std::string& path);
// Copies a file unless the target exists.
bool CopyFileIfAbsent(const std::string& from, const std::string& to);
// The first bytes of an existing file (at most maxBytes); nullopt when it cannot be opened.
std::optional<std::string> ReadFileHead(const std::string& path, std::size_t maxBytes);
// Opens or creates a file, empties it and writes bytes from its start.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// Deletes the file at `path` only when it is a plain file that lies at exactly that path: no folder on
// the way and not the file itself is a junction or a link (the file opened is checked, and then deleted
// through the same handle, so nothing can be swapped in between). True when it was deleted or is absent.
bool DeletePlainFile(const std::string& path);

std::string ReadProfileValue(const std::string& file, const std::string& section, const std::string& key);
void WriteProfileValue(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& value);

std::string NewUuid();

// A variable of the process environment (UTF-8); empty when it is not set.
std::string ReadEnvironment(const char* name);

}  // namespace VuzErurid::LocalPlatform
