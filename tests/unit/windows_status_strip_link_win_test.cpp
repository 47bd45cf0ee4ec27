// The main window's link between the controller's session notifications and its status strip: a login
// and a departure reach the strip as such, every other notification is not the strip's.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "controller/interfaces.h"
#include "windows/main_window_win.h"

using namespace VuzErurid;

namespace {

class RecordingStrip final : public View::IStatusStrip {
 public:
  void OnPhoneConnected(bool connected) override { heard.push_back(connected); }
  std::vector<bool> heard;
};

TEST(StatusStripLink, TellsTheStripOfLoginsAndDeparturesOnly) {
  const struct {
    unsigned message;
    std::vector<bool> heard;
  } cases[] = {
      {Controller::UM_REMOTE_CONNECTED, {true}},
      {Controller::UM_REMOTE_DISCONNECTED, {false}},
      {Controller::UM_REMOTE_LOGIN_BEGIN, {}},
      {WM_USER, {}},
  };
  for (const auto& c : cases) {
    RecordingStrip strip;
    App::CStatusStripLink link(&strip);
    Controller::INotifyWindow& asRegistered = link;
    asRegistered.Post(c.message);
    EXPECT_EQ(strip.heard, c.heard) << "message " << c.message;
  }
}

}  // namespace
