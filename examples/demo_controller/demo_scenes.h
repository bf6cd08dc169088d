// The demo controller's scenes on the proxy generated from the demo FBlock's
// description: it subscribes to Volume at once (in force when the FBlock
// connects) and, when the FBlock first connects, sets it; reads preset 2, sets its frequency alone and reads the names of
// every preset; and starts two Seek searches, each in a session of its own,
// aborting the second at once (it ends in ErrorAck "method aborted"). It
// prints every connection change, every Status, Result and error it hears.
// Belongs to the thread of the demo's MOST client.
#ifndef EXAMPLES_DEMO_CONTROLLER_DEMO_SCENES_H
#define EXAMPLES_DEMO_CONTROLLER_DEMO_SCENES_H

#include <cstdint>
#include <vector>

#include "demo_proxy.h"

class CDemoScenes {
 public:
  // volume: the value the controller sets once the FBlock is there.
  CDemoScenes(CDemoProxy& demo, uint8_t volume);

 private:
  void connected(bool on);
  void playVolume();
  void playPresets();
  void playSeek();
  void printPresets(const std::vector<DemoTypes::SPreset>& presets, int32_t index,
                    int32_t element) const;
  void failed(uint16_t fktID, uint8_t code) const;

  CDemoProxy& mDemo;
  uint8_t mVolume;
  bool mStarted = false;
};

#endif  // EXAMPLES_DEMO_CONTROLLER_DEMO_SCENES_H
