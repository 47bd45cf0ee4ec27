/*
 * Tests the folder navigator against in-memory fakes. Navi requests are built as RemotePackets,
 * handed to FolderNavigator::Navi with a device id, and the text that comes back is parsed again
 * so its entries and params can be checked. Searches run on their own and report through the link,
 * so their messages are gathered by polling the shared event log until an end marker appears. The
 * fixtures set up a small C:/D: tree, known folders, and a store that keeps the last folder under
 * "device|target". Files they create, probe, size or enumerate are recorded for the tests to
 * inspect.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controller/navigation.h"
#include "net/frame.h"
#include "net/remote_packet.h"
#include "pc_fakes.h"

using namespace VuzErurid::Controller;
using namespace VuzErurid::Controller::Testing;

namespace {

RemotePacket Request(const std::string& cmd, const StringMap& params, const std::string& target = "direziraz") {
  RemotePacket p;
  p.SetCmd(cmd);
  // An empty target leaves targetapp unset. The refusal tests use this to build a request with no
  // target.
  if (!target.empty()) p.SetValue("targetapp", target);
  for (const auto& [k, v] : params) p.SetParam(k, v);
  return p;
}

// "name:type" of each listed entry, in order.
std::vector<std::string> Names(const ObjectList& entries) {
  std::vector<std::string> out;
  for (const StringMap& e : entries) out.push_back(e.at("filename") + ":" + e.at("filetype"));
  return out;
}

// navigator is declared last because it is built from references to fs, link and store, and
// members are built in declaration order.
struct NaviFixture : ::testing::Test {
  EventLog log;
  FakeLink link{log};
  MemoryFolders fs;
  MemoryStore store;
  FolderNavigator navigator{fs, link, store};

  void SetUp() override {
    fs.drives = {'C', 'D'};
    // No Downloads folder is listed here, and no public music folder. TopAndPublicLevels relies on
    // the missing Downloads.
    fs.known = {{KnownFolder::Video, "C:\\Users\\me\\Videos"},
                {KnownFolder::Music, "C:\\Users\\me\\Music"},
                {KnownFolder::Desktop, "C:\\Users\\me\\Desktop"},
                {KnownFolder::Documents, "C:\\Users\\me\\Documents"},
                {KnownFolder::PublicVideo, "C:\\Users\\Public\\Videos"},
                {KnownFolder::PublicDocuments, "C:\\Users\\Public\\Documents"}};
    for (const char* f : {"C:\\", "C:\\Users\\", "C:\\Users\\me\\", "C:\\Users\\me\\Videos\\", "C:\\Users\\me\\Music\\",
                          "C:\\Users\\me\\Documents\\", "C:\\Users\\me\\Videos\\Trips\\", "C:\\Windows\\",
                          "C:\\Users\\Public\\", "C:\\Users\\Public\\Documents\\"}) {
      fs.AddFolder(f);
    }
    // This size is above 32 bits. The third argument true on .hidden.mp4 marks a file that does
    // not appear in the listings below.
    fs.AddFile("C:\\Users\\me\\Videos\\a.MKV", 1234567890123);
    fs.AddFile("C:\\Users\\me\\Videos\\notes.txt", 12);
    fs.AddFile("C:\\Users\\me\\Videos\\.hidden.mp4", 5, true);
    fs.AddFile("C:\\Users\\me\\Videos\\song.mp3", 7);
    fs.AddFile("C:\\Windows\\win.ini", 92);
  }

  // The reply to a navi request, parsed; totalcount is checked against the entries.
  RemotePacket Navi(const StringMap& params, const std::string& target = "direziraz") {
    const auto text = navigator.Navi(Request("navi", params, target), "phone-1");
    RemotePacket reply;
    // When there is no reply, an empty packet comes back. Tests that expect no reply call
    // navigator.Navi directly instead.
    if (!text) return reply;
    EXPECT_LE(text->size(), MAX_FRAME_PAYLOAD);
    EXPECT_TRUE(reply.Parse(*text)) << *text;
    const std::string count = reply.GetParam("totalcount");
    // A totalcount of "-1" marks a listing that failed and is exempt from the check. Any other
    // value must equal the number of "files" entries, or 0 when there is no list.
    if (count != "-1") {
      const auto found = reply.paramObjectLists.find("files");
      const std::size_t n = found == reply.paramObjectLists.end() ? 0 : found->second.size();
      EXPECT_EQ(count, std::to_string(n));
    }
    return reply;
  }
  ObjectList Files(const RemotePacket& reply) {
    const auto found = reply.paramObjectLists.find("files");
    return found == reply.paramObjectLists.end() ? ObjectList() : found->second;
  }
};

}  // namespace

TEST(Navigation, DotDotEntries) {
  const struct {
    const char* root;
    const char* rpath;
    const char* parentRoot;  // nullptr: no ".." entry
    const char* parentRpath;
  } cases[] = {
      {"$(root)", "\\", nullptr, nullptr},
      {"$(public)", "\\", "$(root)", "\\"},
      {"$(publicvideo)", "\\", "$(public)", "\\"},
      {"$(publicmusic)", "\\Live\\", "$(publicmusic)", "\\"},
      {"$(drive)", "C:\\Windows\\", "$(drive)", "C:\\"},
      {"$(drive)", "C:\\Windows\\System32", "$(drive)", "C:\\Windows\\"},
      {"$(drive)", "C:\\", "$(root)", "\\"},
      {"$(drive)", "C:", "$(root)", "\\"},
      {"$(video)", "\\", "$(root)", "\\"},
      {"$(video)", "\\Trips", "$(video)", "\\"},
      {"$(video)", "\\Trips\\2019\\", "$(video)", "\\Trips\\"},
      {"$(video)", "Trips", "$(root)", "\\"},
      {"", "", "$(root)", "\\"},
      {"$(default)", "\\x\\", "$(root)", "\\"},
  };
  for (const auto& c : cases) {
    // How the parent is found, traced from the cases. "C:\\Windows\\System32" goes up to
    // "C:\\Windows\\". "C:\\" and "C:" go up to $(root). "\\Trips" goes up to its root's "\\".
    // "Trips", with no leading backslash, goes to $(root), the same as an empty root, an unknown
    // one, or $(default).
    const StringMap e = DotDotEntry(c.root, c.rpath);
    if (c.parentRoot == nullptr) {
      EXPECT_TRUE(e.empty()) << c.root;
      continue;
    }
    EXPECT_EQ(e, (StringMap{{"root", c.parentRoot},
                            {"rpath", c.parentRpath},
                            {"filename", ".."},
                            {"filesize", "0"},
                            {"filetype", "dots"}}))
        << c.root << " " << c.rpath;
  }
}

TEST(Navigation, FiltersAndLocalPaths) {
  // Filter names match regardless of case. Unknown names, and an empty one, mean every file.
  EXPECT_EQ(FilterOf("VIDEO"), kFilterVideo);
  EXPECT_EQ(FilterOf("Audio"), kFilterAudio);
  EXPECT_EQ(FilterOf("caption"), kFilterCaption);
  EXPECT_EQ(FilterOf("image"), kFilterAll);
  EXPECT_EQ(FilterOf(""), kFilterAll);
  const struct {
    const char* name;
    bool video, audio, caption;
  } files[] = {
      {"a.MKV", true, false, false},  {"b.tp", true, false, false},  {"c.asx", true, true, false},
      {"d.m3u8", false, true, false}, {"e.SRT", false, false, true}, {"f.tar.webm", true, false, false},
      {"noext", false, false, false}, {"dot.", false, false, false}, {"mkv", false, false, false},
  };
  for (const auto& f : files) {
    EXPECT_TRUE(PassesFilter(f.name, kFilterAll));
    EXPECT_EQ(PassesFilter(f.name, kFilterVideo), f.video) << f.name;
    EXPECT_EQ(PassesFilter(f.name, kFilterAudio), f.audio) << f.name;
    EXPECT_EQ(PassesFilter(f.name, kFilterCaption), f.caption) << f.name;
  }
  const struct {
    const char* path;
    bool local;
  } paths[] = {{"C:\\", true},
               {"d:/music", true},
               {"C:", false},
               {"C:x", false},
               {"\\\\host\\share", false},
               {"//host/share", false},
               {"\\\\?\\C:\\", false},
               {"\\\\.\\PhysicalDrive0", false},
               {"\\Users", false},
               {"1:\\", false},
               {"", false}};
  for (const auto& p : paths) EXPECT_EQ(IsLocalDrivePath(p.path), p.local) << p.path;
}

TEST_F(NaviFixture, TopAndPublicLevels) {
  RemotePacket top = Navi({{"root", "$(root)"}, {"rpath", "\\"}});
  // Drives come first, then the known folders in a fixed order. Downloads is listed only because
  // the navigator created it.
  EXPECT_EQ(Names(Files(top)),
            (std::vector<std::string>{"C::drive", "D::drive", "Public:folder", "Video:folder", "Music:folder",
                                      "Desktop:folder", "Documents:folder", "Downloads:folder"}));
  // A drive entry's ppath is its real path. A known folder's ppath is its root token, as the Video
  // entry below shows.
  EXPECT_EQ(Files(top)[0], (StringMap{{"ppath", "C:\\"},
                                      {"root", "$(drive)"},
                                      {"rpath", "C:\\"},
                                      {"filename", "C:"},
                                      {"filesize", "0"},
                                      {"filetype", "drive"}}));
  EXPECT_EQ(Files(top)[3], (StringMap{{"ppath", "$(video)"},
                                      {"root", "$(video)"},
                                      {"rpath", "\\"},
                                      {"filename", "Video"},
                                      {"filesize", "0"},
                                      {"filetype", "folder"}}));
  EXPECT_EQ(top.GetParam("naviroot"), "$(root)");
  EXPECT_EQ(top.GetParam("navirpath"), "\\");
  EXPECT_EQ(top.GetParam("searchable"), "n");
  EXPECT_EQ(top.GetParam("type"), "all");
  // Each listing stores its root and rpath under "device|target".
  EXPECT_EQ(store.last["phone-1|direziraz"], std::make_pair(std::string("$(root)"), std::string("\\")));

  // Without a Downloads folder of its own, the one inside Documents is made and listed.
  ASSERT_EQ(fs.created.size(), 1u);
  EXPECT_EQ(fs.created[0], "C:\\Users\\me\\Documents\\Downloads");
  // A Downloads folder the system names but that does not exist is left out.
  fs.known[KnownFolder::Downloads] = "C:\\Users\\me\\Gone";
  // A new navigator over the same fakes lists the top level again with Downloads pointing at a
  // folder that was never added.
  FolderNavigator fresh{fs, link, store};
  RemotePacket without;
  ASSERT_TRUE(without.Parse(*fresh.Navi(Request("navi", {{"root", "$(root)"}, {"rpath", "\\"}}), "p")));
  EXPECT_EQ(Names(Files(without)).back(), "Documents:folder");

  // The public level starts with ".." back to $(root). Its Downloads is created inside the public
  // Documents folder.
  RemotePacket pub = Navi({{"root", "$(public)"}, {"rpath", "\\"}}, "dazorodi");
  EXPECT_EQ(Names(Files(pub)),
            (std::vector<std::string>{"..:dots", "PublicVideo:folder", "PublicMusic:folder", "PublicDesktop:folder",
                                      "PublicDocuments:folder", "PublicDownloads:folder"}));
  EXPECT_EQ(fs.created.back(), "C:\\Users\\Public\\Documents\\Downloads");
}

TEST_F(NaviFixture, FolderListingsAndFilters) {
  RemotePacket videos = Navi({{"root", "$(video)"}, {"rpath", "\\"}});
  // ".." comes first, then folders, then files in the order they were added. The hidden file is
  // missing, and with no filter the .txt and .mp3 files are kept.
  EXPECT_EQ(Names(Files(videos)),
            (std::vector<std::string>{"..:dots", "Trips:folder", "a.MKV:file", "notes.txt:file", "song.mp3:file"}));
  EXPECT_EQ(Files(videos)[0].at("root"), "$(root)");
  // ppath is the full path, while rpath is relative to the known folder's root.
  EXPECT_EQ(Files(videos)[1], (StringMap{{"ppath", "C:\\Users\\me\\Videos\\Trips"},
                                         {"root", "$(video)"},
                                         {"rpath", "\\Trips"},
                                         {"filename", "Trips"},
                                         {"filesize", "0"},
                                         {"filetype", "folder"}}));
  EXPECT_EQ(Files(videos)[2].at("filesize"), "1234567890123");  // beyond 32 bits
  EXPECT_EQ(videos.GetParam("searchable"), "y");
  EXPECT_EQ(videos.GetParam("naviroot"), "$(video)");

  RemotePacket filtered = Navi({{"root", "$(video)"}, {"rpath", "\\"}, {"type", "VIDEO"}});
  // A filter keeps ".." and folders, and cuts only the files. The type is echoed as the phone sent
  // it, while an unknown type is echoed as "all".
  EXPECT_EQ(Names(Files(filtered)), (std::vector<std::string>{"..:dots", "Trips:folder", "a.MKV:file"}));
  EXPECT_EQ(filtered.GetParam("type"), "VIDEO");
  RemotePacket other = Navi({{"root", "$(video)"}, {"rpath", "\\"}, {"type", "pictures"}});
  EXPECT_EQ(Files(other).size(), 5u);
  EXPECT_EQ(other.GetParam("type"), "all");

  // ".." from a subfolder of a known folder stays in that root, at "\\".
  RemotePacket trips = Navi({{"root", "$(video)"}, {"rpath", "\\Trips"}});
  EXPECT_EQ(Files(trips)[0].at("root"), "$(video)");
  EXPECT_EQ(Files(trips)[0].at("rpath"), "\\");

  RemotePacket windows = Navi({{"root", "$(drive)"}, {"rpath", "C:\\Windows\\"}});
  EXPECT_EQ(Names(Files(windows)), (std::vector<std::string>{"..:dots", "win.ini:file"}));
  EXPECT_EQ(Files(windows)[0].at("rpath"), "C:\\");
  EXPECT_EQ(Files(windows)[1].at("rpath"), "C:\\Windows\\win.ini");
  // Forward slashes are accepted. A drive root goes up to $(root), and the rpath is echoed and
  // stored exactly as it was given.
  RemotePacket drive = Navi({{"root", "$(drive)"}, {"rpath", "C:/"}});
  EXPECT_EQ(Files(drive)[0].at("root"), "$(root)");
  EXPECT_EQ(drive.GetParam("navirpath"), "C:/");
  EXPECT_EQ(store.last["phone-1|direziraz"], std::make_pair(std::string("$(drive)"), std::string("C:/")));
}

TEST_F(NaviFixture, MissingFoldersFallBackAndBadPathsFail) {
  // A missing folder under a known root falls back to that root's top.
  RemotePacket gone = Navi({{"root", "$(video)"}, {"rpath", "\\Deleted\\"}});
  EXPECT_EQ(gone.GetParam("naviroot"), "$(video)");
  EXPECT_EQ(gone.GetParam("navirpath"), "\\");
  // A missing drive folder falls back to the player's starting folder: $(music) for dazorodi. For
  // vuzerurid, which has no starting folder, it fails with -1.
  RemotePacket goneAudio = Navi({{"root", "$(drive)"}, {"rpath", "D:\\Nothing\\"}}, "dazorodi");
  EXPECT_EQ(goneAudio.GetParam("naviroot"), "$(music)");
  EXPECT_EQ(Navi({{"root", "$(drive)"}, {"rpath", "D:\\Nothing\\"}}, "vuzerurid").GetParam("totalcount"), "-1");
  // A file given as the folder, an unknown root, and an unreadable folder all fail with -1.
  EXPECT_EQ(Navi({{"root", "$(drive)"}, {"rpath", "C:\\Windows\\win.ini"}}).GetParam("totalcount"), "-1");
  EXPECT_EQ(Navi({{"root", "$(nowhere)"}, {"rpath", "\\"}}).GetParam("totalcount"), "-1");
  fs.unreadable.insert("C:\\Windows\\");
  EXPECT_EQ(Navi({{"root", "$(drive)"}, {"rpath", "C:\\Windows\\"}}).GetParam("totalcount"), "-1");

  // probed is cleared so that any touch of a refused path shows up below.
  fs.probed.clear();
  for (const char* path : {"\\\\evil\\share\\", "//evil/share/", "\\\\?\\C:\\", "\\\\.\\C:\\", "C:Windows"}) {
    RemotePacket r = Navi({{"root", "$(drive)"}, {"rpath", path}});
    EXPECT_EQ(r.GetParam("totalcount"), "-1") << path;
    EXPECT_TRUE(Files(r).empty()) << path;
  }
  // gtest builds the message only when the check fails, so front() is called only when probed is
  // not empty.
  EXPECT_TRUE(fs.probed.empty()) << "a refused path is never touched: " << fs.probed.front();
  EXPECT_FALSE(navigator.Navi(Request("navi", {{"root", "$(root)"}}, ""), "phone-1"));  // no target
  EXPECT_FALSE(navigator.Navi(Request("navi", {{"root", "$(root)"}}), ""));             // no device
}

TEST_F(NaviFixture, StartingFolderPerPlayer) {
  // With no stored row and no root given, direziraz starts at $(video). dazorodi's $(default) maps
  // to $(music).
  EXPECT_EQ(Navi({}).GetParam("naviroot"), "$(video)");  // no row yet
  EXPECT_EQ(Navi({{"root", "$(default)"}}, "dazorodi").GetParam("naviroot"), "$(music)");
  store.last["phone-1|direziraz"] = {"$(drive)", "C:\\Windows\\"};
  EXPECT_EQ(Navi({}).GetParam("navirpath"), "C:\\Windows\\");
  // vuzerurid gets no starting folder, so it gets no reply at all.
  EXPECT_FALSE(navigator.Navi(Request("navi", {}, "vuzerurid"), "phone-1"));  // no player: no reply
  // With audioUseLastFolder off, dazorodi starts at the reserved folder as a $(drive) path.
  store.settings.audioUseLastFolder = false;
  store.settings.audioReservedFolderPath = "C:\\Users\\";
  RemotePacket reserved = Navi({}, "dazorodi");
  EXPECT_EQ(reserved.GetParam("naviroot"), "$(drive)");
  EXPECT_EQ(reserved.GetParam("navirpath"), "C:\\Users\\");
  store.fails = true;
  EXPECT_FALSE(navigator.Navi(Request("navi", {}), "phone-1"));  // a database failure: no reply
}

TEST_F(NaviFixture, ListingsBeyondTheFrameLimitAreCut) {
  fs.AddFolder("D:\\");
  fs.AddFolder("D:\\Big\\");
  const std::string longName(2000, 'x');
  // Each entry carries a name of about 2000 characters, which is what drives the size.
  constexpr int kFiles = 3000;  // about 18 MB of entries
  for (int i = 0; i < kFiles; ++i) fs.AddFile("D:\\Big\\" + longName + std::to_string(i) + ".mkv", i);
  RemotePacket big = Navi({{"root", "$(drive)"}, {"rpath", "D:\\Big\\"}});
  const std::size_t sent = Files(big).size();
  EXPECT_GT(sent, 1000u);  // the entries that fit, not a handful
  EXPECT_LT(sent, static_cast<std::size_t>(kFiles));
  // The first entry is "..", so file i sits at position i + 1. The last of `sent` entries is
  // therefore file sent - 2. For example, 1500 entries end with file 1498, which shows the kept
  // entries are a prefix, in order.
  EXPECT_EQ(Files(big).back().at("filename"), longName + std::to_string(sent - 2) + ".mkv");  // a prefix, in order
}

namespace {

struct SearchFixture : NaviFixture {
  void SetUp() override {
    NaviFixture::SetUp();
    // The tree has matches at several depths and a locked folder that cannot be read. It also has
    // a link named loop whose contents copy D:\m\, so following it would lead back into D:\m\.
    for (const char* f : {"D:\\", "D:\\m\\", "D:\\m\\a\\", "D:\\m\\a\\b\\", "D:\\m\\c\\", "D:\\m\\locked\\"})
      fs.AddFolder(f);
    fs.AddFile("D:\\m\\Holiday.mp4");
    fs.AddFile("D:\\m\\other.mp4");
    fs.AddFile("D:\\m\\a\\b\\holiday2.mkv");
    fs.AddFile("D:\\m\\a\\b\\HOLIDAY.srt");
    fs.AddFile("D:\\m\\c\\holiday3.avi");
    fs.AddFile("D:\\m\\locked\\holiday4.avi");
    fs.unreadable.insert("D:\\m\\locked\\");
    fs.AddLink("D:\\m\\loop\\");  // would lead back up
    fs.folders["D:\\m\\loop\\"] = fs.folders["D:\\m\\"];
  }
  RemotePacket SearchFor(const std::string& id, const std::string& word, const std::string& type = "all") {
    return Request(
        "search", {{"type", type}, {"searchid", id}, {"root", "$(drive)"}, {"rpath", "D:\\m\\"}, {"searchword", word}});
  }
  // The messages sent until one of `cmd` with this id (at most 5 s).
  Events Until(const std::string& endMarker) {
    // Polls about every 10 ms, 500 times, which is roughly 5 s. Events are collected in order
    // until any of them contains the marker. A batch may return events that come after the marker.
    // On timeout a failure is added, and whatever was gathered is still returned.
    Events out;
    for (int i = 0; i < 500; ++i) {
      for (std::string& e : log.Take()) out.push_back(std::move(e));
      for (const std::string& e : out) {
        if (e.find(endMarker) != std::string::npos) return out;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no " << endMarker;
    return out;
  }
};

// "file names" of a partial result, or the end form.
std::string Summary(const std::string& sent) {
  RemotePacket p;
  // substr(5) drops the "send " prefix from each log line.
  if (!p.Parse(sent.substr(5))) return "unparsed " + sent;
  std::string s = p.cmd + " " + p.GetParam("searchid") + " " + p.GetParam("totalcount") + " " + p.GetParam("moredata");
  const auto found = p.paramObjectLists.find("files");
  if (found != p.paramObjectLists.end()) {
    for (const StringMap& e : found->second) s += " " + e.at("rpath");
  }
  return s;
}

}  // namespace

TEST_F(SearchFixture, ResultsComeDepthFirstPerFolderThenTheEnd) {
  // The word matches regardless of case. There is one message for each folder with matches, in
  // depth-first order: D:\m\, then a\b\, then c\. totalcount counts the entries in that message,
  // and a final "0 n" ends the search.
  navigator.OnSearch(SearchFor("7", "HoLiDaY"));
  Events got;
  for (const std::string& e : Until("\"moredata\":\"n\"")) got.push_back(Summary(e));
  EXPECT_EQ(
      got, (Events{"search 7 1 y D:\\m\\Holiday.mp4", "search 7 2 y D:\\m\\a\\b\\holiday2.mkv D:\\m\\a\\b\\HOLIDAY.srt",
                   "search 7 1 y D:\\m\\c\\holiday3.avi", "search 7 0 n"}));
  // Sizes are read only for the files that matched.
  EXPECT_EQ(std::set<std::string>(fs.sized.begin(), fs.sized.end()),
            (std::set<std::string>{"D:\\m\\Holiday.mp4", "D:\\m\\a\\b\\holiday2.mkv", "D:\\m\\a\\b\\HOLIDAY.srt",
                                   "D:\\m\\c\\holiday3.avi"}));
  // The link is never enumerated. The locked folder is enumerated exactly once.
  const auto visited = fs.Enumerated();
  EXPECT_EQ(std::count(visited.begin(), visited.end(), std::string("D:\\m\\loop\\")), 0) << "links are not followed";
  EXPECT_EQ(std::count(visited.begin(), visited.end(), std::string("D:\\m\\locked\\")), 1)
      << "the unreadable folder was tried and skipped";

  // The caption filter keeps only the .srt match.
  navigator.OnSearch(SearchFor("8", "holiday", "caption"));
  got.clear();
  for (const std::string& e : Until("\"moredata\":\"n\"")) got.push_back(Summary(e));
  EXPECT_EQ(got, (Events{"search 8 1 y D:\\m\\a\\b\\HOLIDAY.srt", "search 8 0 n"}));
}

TEST_F(SearchFixture, IncompleteRequestsEndAtOnce) {
  // An empty word and a missing type each end at once with totalcount 0. A missing searchid and a
  // missing target send nothing, so only two messages are logged.
  navigator.OnSearch(SearchFor("9", ""));
  navigator.OnSearch(
      Request("search", {{"searchid", "10"}, {"root", "$(drive)"}, {"rpath", "D:\\m\\"}, {"searchword", "x"}}));
  navigator.OnSearch(
      Request("search", {{"type", "all"}, {"root", "$(drive)"}, {"rpath", "D:\\m\\"}, {"searchword", "x"}}));
  navigator.OnSearch(Request(
      "search", {{"type", "all"}, {"searchid", "11"}, {"root", "$(drive)"}, {"rpath", "D:\\m\\"}, {"searchword", "x"}},
      ""));
  EXPECT_EQ(
      log.Take(),
      (Events{
          R"(send {"cmd":"search","param":{"moredata":"n","searchid":"9","totalcount":"0"},"targetapp":"direziraz"})",
          R"(send {"cmd":"search","param":{"moredata":"n","searchid":"10","totalcount":"0"},"targetapp":"direziraz"})"}));
  // A root that cannot be listed, or a UNC path, ends normally without results.
  navigator.OnSearch(Request("search", {{"type", "all"},
                                        {"searchid", "12"},
                                        {"root", "$(drive)"},
                                        {"rpath", "\\\\evil\\share\\"},
                                        {"searchword", "x"}}));
  EXPECT_EQ(
      Until("\"searchid\":\"12\""),
      Events{
          R"(send {"cmd":"search","param":{"moredata":"n","searchid":"12","totalcount":"0"},"targetapp":"direziraz"})"});
}

TEST_F(SearchFixture, CancelStaleIdsSessionEndAndBackPressure) {
  // A slow folder with 300 extra files keeps search 20 running long enough for the cancel to reach
  // it.
  fs.slow.insert("D:\\m\\c\\");
  for (int i = 0; i < 300; ++i) fs.AddFile("D:\\m\\c\\filler" + std::to_string(i));
  navigator.OnSearch(SearchFor("20", "holiday"));
  Until("Holiday.mp4");
  navigator.OnSearchCancel(Request("searchcancel", {{"searchid", "19"}}));  // stale: ignored
  navigator.OnSearchCancel(Request("searchcancel", {{"searchid", "20"}}));
  const Events rest = Until("searchcancel");
  // The cancel is echoed as the last message, and no end message with moredata "n" is sent.
  EXPECT_EQ(rest.back(), R"(send {"cmd":"searchcancel","param":{"searchid":"20"},"targetapp":"direziraz"})");
  for (const std::string& e : rest) EXPECT_EQ(e.find("\"moredata\":\"n\""), std::string::npos) << e;

  // A new search cancels the running one; the session's end cancels the next, and nothing reaches a
  // following session.
  navigator.OnSearch(SearchFor("21", "holiday"));
  navigator.OnSearch(SearchFor("22", "holiday"));
  Until("\"searchid\":\"22\"");
  link.ChangeSession();
  navigator.CancelSearch();
  Events after = log.Take();
  // Events before the "session changed" marker are dropped. If the marker is missing, everything
  // is erased and the ASSERT below fails.
  after.erase(after.begin(), std::find(after.begin(), after.end(), "session changed"));
  ASSERT_FALSE(after.empty());
  for (const std::string& e : after) EXPECT_EQ(e.find("\"searchid\":\"22\""), std::string::npos) << e;

  // A phone that does not read: the search waits while the queue is long, and goes on once it drains.
  link.pending = FolderNavigator::kSearchQueueLimit + 1;
  navigator.OnSearch(SearchFor("23", "holiday"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(log.Take().empty());
  link.pending = 0;
  const Events drained = Until("\"moredata\":\"n\"");
  // Once the queue drains, the full search is sent: three partial results and the end message.
  EXPECT_EQ(drained.size(), 4u);
}
