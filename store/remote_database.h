#pragma once
// The program's own database: the settings row, the phones that paired once, and the last folder each
// phone opened in each player. One connection, shared by the controller's threads.
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace VuzErurid::Controller {

// The settings row in memory. Texts are UTF-8.
struct SettingsRecord {
  std::int32_t id = -1;           // row id; -1 until the row has been stored
  bool startWithWindows = false;  // kept by the shell's autorun entry, not in the database
  bool authOnlyNewDevice = true;  // only phones not yet in the paired list must pair
  bool useFixedAuthCode = false;  // pairing uses fixedAuthCode instead of a generated code
  std::string fixedAuthCode;
  bool videoUseLastFolder = true;  // video player starts in the phone's last folder
  std::string videoReservedFolderPath;
  bool audioUseLastFolder = true;  // audio player starts in the phone's last folder
  std::string audioReservedFolderPath;
  std::uint16_t udpPort = 9999;  // discovery port
};

// A phone that paired once, as the list of paired phones keeps it.
struct AuthDevice {
  std::string udid;
  std::string name;
  bool isRelay = false;       // paired through the relay
  std::int64_t pairedAt = 0;  // Unix seconds of its pairing
};

// Wraps the single SQLite connection. Every statement is prepared, bound, stepped and finalised per
// call. The connection runs in SQLite's serialized mode, so the operations may be called from several
// threads at once; Open and Close must not overlap any other call.
// Nothing here throws: failures are reported as false (or ignored where nothing is returned).
class RemoteDatabase {
 public:
  RemoteDatabase() = default;
  ~RemoteDatabase();
  RemoteDatabase(const RemoteDatabase&) = delete;
  RemoteDatabase& operator=(const RemoteDatabase&) = delete;

  // Opens (creating when missing) the database file at a UTF-8 path. An open connection is closed first.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return connection != nullptr; }

  // Creates the four tables when they do not exist yet.
  void CreateTables();
  // Records the schema version; called once, when the file was new.
  void InsertVersionRow();

  // Reads the most recently written settings row into record. False with noRow set when there is no
  // row; false with noRow clear on an error.
  bool LoadSettings(SettingsRecord& record, bool& noRow);
  // Updates the record's row (id > 0) or inserts a new one and stores its id in the record.
  // On failure the record's id becomes -1, so that the next save inserts.
  bool SaveSettings(SettingsRecord& record);

  // Adds a paired phone, replacing an earlier entry with the same udid.
  bool AddAuthDevice(const std::string& udid, const std::string& name, bool isRelay);
  bool IsAuthDevice(const std::string& udid);
  // Every paired phone, the most recently paired first (false, and none, on an error).
  bool ListAuthDevices(std::vector<AuthDevice>& devices);
  // Takes a phone off the list; true when it was on it.
  bool RemoveAuthDevice(const std::string& udid);

  // The last folder of a phone in a player. False with noRow set when none is stored.
  bool GetLastPath(const std::string& udid, const std::string& appName, std::string& root, std::string& relPath,
                   bool& noRow);
  bool SetLastPath(const std::string& root, const std::string& relPath, const std::string& udid,
                   const std::string& appName);

 private:
  sqlite3* connection = nullptr;
};

// The folder options column: {"dazorodi":{...},"direziraz":{...}} in the compact form with a line feed.
std::string BuildFolderOptionsJson(const SettingsRecord& record);
// Applies the folder options text to record; members absent or of another type leave it unchanged.
// False (record unchanged) when the text is not JSON.
bool ApplyFolderOptionsJson(const std::string& text, SettingsRecord& record);

}  // namespace VuzErurid::Controller
