#pragma once
// A clean profile for the program's local state: its AppData and Documents folders "NORVALE", its Run
// value and its "AppUniqId" value are removed, and the kept paths forgotten. Natively the profile is a
// fresh folder that HOME and XDG_DATA_HOME point at for the whole test program.
#include <string>

namespace VuzErurid::Testing {

void ResetProfile();
// The folder that holds the profile's "NORVALE" folders for the data and the older GUID place.
std::string AppDataBase();
std::string DocumentsBase();
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FolderExists(const std::string& path);
std::string Utf16(const std::u16string& text);
// A fresh folder of the test's own under the temporary folder.
std::string TempFolder(const std::string& name);

}  // namespace VuzErurid::Testing
