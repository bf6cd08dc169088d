// CZvLogFuncPropMotherArray: the controller's shadow of a remote mother
// array. The array itself is never read; the shadow manages the views
// (array windows) this controller creates, moves, searches and destroys
// through the logical device's window method shadows. A view is keyed by
// its view ID, the sender handle of the CreateArrayWindow request, and
// exists from that request's ResultAck on; each view's window is shadowed
// by a CZvLogFuncPropArrayWindow that the derived class makes and this
// shadow owns and enters in the logical device under the window's function
// ID, so that the window's Status reaches it.
//
// A mother shadow belongs to the thread of its logical device's client.
#ifndef FBKIT_COLLECTIONS_LOG_FUNC_PROP_MOTHER_ARRAY_H
#define FBKIT_COLLECTIONS_LOG_FUNC_PROP_MOTHER_ARRAY_H

#include <cstdint>
#include <map>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/controller/log_func_property.h"
#include "platform/basalt/zv_string.h"

class CZvLogFuncPropArrayWindow;

class ZV_FBKIT_API CZvLogFuncPropMotherArray : public CZvLogFuncProperty {
 public:
  // What addView returns when no request could be sent.
  static constexpr uint16_t kNoView = 0xFFFF;

  struct tSession {
    uint16_t viewID = 0;
    CZvLogFuncPropArrayWindow* window = nullptr;  // owned by the mother shadow
    uint16_t windowFktID = 0;
    uint16_t startingTag = 0;
    uint8_t windowSize = 0;
    // DestroyArrayWindow was sent; the view stays until its ResultAck.
    bool deleting = false;
  };

  explicit CZvLogFuncPropMotherArray(const CZvLogFuncBaseConfig& config);
  ~CZvLogFuncPropMotherArray() override;

  // ---- the application's requests --------------------------------------------------
  // Asks for a view of windowSize records from tag on; the sender handle,
  // which becomes the view ID, or kNoView.
  uint16_t addView(uint16_t tag, uint8_t windowSize);
  bool deleteView(uint16_t viewID);
  // opType: StartResultAck or StartAck.
  bool moveView(uint16_t viewID, uint8_t mode, uint16_t tag, uint16_t number, uint8_t opType);
  bool searchView(uint16_t viewID, uint8_t posY, const CZvString& text);
  // deleteView for every view not being deleted yet.
  void cleanup();

  std::vector<uint16_t> getViews() const;
  // 0 for an unknown view.
  uint8_t getViewSize(uint16_t viewID) const;
  uint16_t getViewTag(uint16_t viewID) const;
  uint16_t getViewFuncID(uint16_t viewID) const;
  const tSession* getSession(uint16_t viewID) const;
  const tSession* findSession4FuncID(uint16_t windowFktID) const;
  CZvLogFuncPropArrayWindow* getWindow(uint16_t viewID) const;

  // ---- the answers, called by the method shadows ------------------------------------
  void createArrayWindow(uint16_t viewID, uint16_t windowFktID, uint16_t tag, uint8_t windowSize);
  void destroyArrayWindow(uint16_t windowFktID);
  void moveArrayWindow(uint16_t windowFktID, uint8_t mode, uint16_t tag, uint16_t number);
  void searchArrayWindow(uint16_t windowFktID);
  // Whether viewID names a view, so that a new request does not take it.
  bool hasView(uint16_t viewID) const { return mViews.count(viewID) != 0; }

  // ---- the property --------------------------------------------------------------------
  // Every view goes, its window shadow with it, without messages.
  void reset() override;
  // The mother array's own Status carries nothing for this shadow.
  void readSTATUSMessage(const CZvByteStream&) override {}
  // A new error must reach the application even after an earlier one.
  void handleError(uint32_t reason, uint8_t code, const CZvByteStream& info) override;
  void handleError(uint32_t reason, uint8_t code, uint8_t info) override;
  // Nothing of its own to write.
  bool writeParams(CZvByteStream&) { return false; }

 protected:
  // A new window shadow for windowFktID; the mother shadow takes it.
  virtual CZvLogFuncPropArrayWindow* createArrayWindowFunction(uint16_t windowFktID) = 0;

 private:
  tSession* findView(uint16_t viewID);
  std::map<uint16_t, tSession>::iterator findWindow(uint16_t windowFktID);
  // Unregisters and destroys the window shadow and forgets the view.
  void removeView(std::map<uint16_t, tSession>::iterator it);
  void raise(uint32_t reason, uint16_t viewID);
  template <typename Method>
  Method* methodOf(CZvLogFuncBase* (CZvLogDevBase::*named)(), uint16_t fktID) const;

  std::map<uint16_t, tSession> mViews;
};

#endif  // FBKIT_COLLECTIONS_LOG_FUNC_PROP_MOTHER_ARRAY_H
