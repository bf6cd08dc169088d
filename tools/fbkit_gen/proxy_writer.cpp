// The controller side: a typed proxy of the FBlock on a logical device,
// with typed commands, the last Status of each property, callbacks for
// Status, Result and errors, and connect/disconnect callbacks.
#include <sstream>

#include "fbkit/client/most_protocol.h"
#include "tools/fbkit_gen/code_names.h"
#include "tools/fbkit_gen/code_writer.h"
#include "tools/fbkit_gen/positional_code.h"

using namespace ZvCodeNames;
using namespace ZvMOSTTypes;

namespace {

// A description function counts as a property only when its kind is Property; every other kind
// goes down the method path in declareStruct, defineHandler, defineStruct and defineMembers.
bool property(const SZvDescFunction& f) { return f.kind == SZvDescFunction::Property; }

// These name builders are shared by the header and source writers, so the class, struct and member
// names in both generated files always agree; change them here, not at the call sites.
std::string proxyClass(const SZvFBlockDescription& d) { return "C" + upperFirst(d.name) + "Proxy"; }
std::string structName(const SZvDescFunction& f) { return "S" + upperFirst(f.name); }
std::string memberName(const SZvDescFunction& f) { return "m" + upperFirst(f.name); }
std::string member(const char* prefix, const SZvDescParam& p) {
  return prefix + upperFirst(p.name);
}

// Positional is tested first, so a record or array property never gets one of the plain property
// classes. An acknowledged method gets CMethod, the class declareStruct nests inside the
// function's own struct, so that short name resolves there.
std::string functionClass(const SZvDescFunction& f) {
  if (positional(f)) return ZvPositionalCode::proxyFunctionClass(f);
  if (!property(f)) return acknowledged(f) ? "CMethod" : "CZvLogFuncMethodUnclassified";
  return single(f) ? "CZvLogFuncPropSingle" : "CZvLogFuncPropUnclassified";
}

// std::function<void(uint8_t celsius, bool on)>
std::string callbackType(const SZvFBlockDescription& d, const SZvDescFunction& f,
                         const std::vector<SZvDescParam>& params) {
  // The callback's parameter list is built by the same parameterList as the commands, so a
  // callback receives values in the same types the setters and starts take.
  return "std::function<void(" + parameterList(d, f, params) + ")>";
}

// The callback of a property's Status; a record or array also hears the
// part the Status covered.
std::string statusCallbackType(const SZvFBlockDescription& d, const SZvDescFunction& f) {
  // For a record or array, the part parameters are appended after the values. The same string is
  // used for the struct's onStatus member, on<F> and subscribe<F>, so the three always match.
  if (!positional(f)) return callbackType(d, f, f.params);
  return "std::function<void(" + parameterList(d, f, f.params) +
         ZvPositionalCode::partParameters(f, false) + ")>";
}

// Writes one struct per function, holding the parameter objects the framework function reads by
// address, the function object itself and its callbacks. A property closes the struct early. A
// method goes on to the session class, start/result members, onResult and the ResultAck map.
void declareStruct(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  o << "  // " << f.name << " (" << hex(f.fktID, 3) << ").\n  struct " << structName(f)
    << " {\n    " << structName(f) << "();\n";
  if (positional(f)) {
    ZvPositionalCode::proxyStructMembers(o, d, f);
  } else if (property(f)) {
    // The status members receive each Status; the handler's onStatus and the value getters read
    // them back through received().
    for (const SZvDescParam& p : f.params)
      o << "    " << declaration(p, member("status", p)) << "\n";
    // The new members are what set<F>/setGet<F> assign before sending, and defineStruct registers
    // them in the Set/SetGet parameter lists.
    if (takesSet(f)) {
      for (const SZvDescParam& p : f.params)
        o << "    " << declaration(p, member("new", p)) << "\n";
    }
    // One steps object serves both Increment and Decrement; it is registered at
    // getIncParams/getDecParams and written by increment<F>/decrement<F> before each send.
    if (takesSteps(f)) o << "    " << stepsDeclaration(f) << "\n";
    o << "    " << functionClass(f) << " function;\n";
  }
  // Properties return here, so none of the method members below (CMethod, start/result, onResult,
  // onResultAck) are ever written for a property.
  if (property(f)) {
    o << "    " << statusCallbackType(d, f)
      << " onStatus;\n    IZvLogDevInfoConsumer* handler = nullptr;\n";
    // wanted records that the application asked for notifications, and subscribed records that
    // setNotification succeeded; connected(true) retries when wanted is set and subscribed is not.
    if (f.notifiable)
      o << "    // Wanted by the application; asked of the FBlock once (the server renews it).\n   "
           " bool wanted = false;\n    bool subscribed = false;\n";
    o << "  };\n";
    return;
  }
  // InitializeSession is defined by the text initializeSession(f, s) that defineStruct writes
  // first. CMethod's constructor passes the defaults itself, which is why defineStruct gives
  // acknowledged methods no function initializer.
  if (acknowledged(f))
    o << "    // Each session of the acknowledged forms gets its own parameters.\n"
         "    class CMethod : public CZvLogFuncMethodUnclassified {\n     public:\n"
         "      CMethod() : CZvLogFuncMethodUnclassified(CZvLogFuncBaseConfig::defaults()) {}\n"
         "      void InitializeSession(tSession& session) override;\n    };\n";
  // start members carry the Start/StartResult arguments and result members receive the Result,
  // which the handler's onResult converts for the callback.
  if (plainStart(f)) {
    for (const SZvDescParam& p : f.params)
      o << "    " << declaration(p, member("start", p)) << "\n";
    for (const SZvDescParam& p : f.result)
      o << "    " << declaration(p, member("result", p)) << "\n";
  }
  o << "    " << functionClass(f) << " function;\n";
  // One onResult slot per function: each StartResult call moves its callback in before sending, so
  // a second call replaces the first.
  if (f.has(OPTYPE_STARTRESULT)) o << "    " << callbackType(d, f, f.result) << " onResult;\n";
  // Filled only after sendAck succeeds, keyed by the handle addSession returned; the handler's
  // end() erases the entry on ResultAck or ErrorAck.
  if (acknowledged(f))
    o << "    // The ResultAck callbacks of the open sessions, by sender handle.\n    "
         "std::map<uint16_t, "
      << callbackType(d, f, f.result) << "> onResultAck;\n";
  o << "  };\n";
}

// Writes the public API, each function's commands, the structs, the handler entry points and the
// private members. C++ destroys members in reverse declaration order, so mListeners goes first,
// then mOwnDevice, then the function structs; the generated comments on those members rely on this
// order.
void declareProxy(std::ostream& o, const SZvFBlockDescription& d) {
  const std::string cls = proxyClass(d);
  o << "// A typed proxy of the FBlock " << d.name << " (" << hex(d.fblockID, 2)
    << ") on a logical device: commands that\n"
       "// refuse values outside the description before anything is sent, the last\n"
       "// Status of each property, and callbacks for Status, Result, errors and the\n"
       "// FBlock connecting and disconnecting. Commands return false when nothing was\n"
       "// sent (a value outside the description, the FBlock not connected, the\n"
       "// framework refusing). Belongs to the thread of its MOST client.\n"
    << "class " << cls << " {\n public:\n"
    << "  static constexpr uint8_t kFBlockID = " << typesNamespace(d) << "::kFBlockID;\n"
    << "  static constexpr uint16_t kNoSession = 0xFFFF;\n"
    << "  // \"Everything\" as a position of a record or array.\n"
    << "  static constexpr int32_t kAll = -1;\n"
    << "  // fktID, and the MOST error code of an Error or ErrorAck, or 0 when a command\n"
       "  // was not delivered or not answered in time.\n"
    << "  using ErrorCallback = std::function<void(uint16_t fktID, uint8_t code)>;\n\n"
    << "  // A logical device of instance instID in client's logical device admin.\n"
    << "  " << cls
    << "(IZvMOSTClientPort& client, CZvMOSTAdapter& adapter, uint8_t instID = 0x01);\n"
    << "  // On the application's own logical device of this FBlock (a derived device for\n"
       "  // its collections, or one with hand-written functions beside these), which the\n"
       "  // application enters into the admin and keeps until the proxy is gone; the\n"
       "  // proxy's functions and listener leave it again when the proxy goes.\n"
    << "  " << cls << "(CZvLogDevBase& device, CZvMOSTAdapter& adapter);\n"
    << "  ~" << cls << "();\n  " << cls << "(const " << cls << "&) = delete;\n  " << cls
    << "& operator=(const " << cls << "&) = delete;\n\n"
    << "  // Called with true when the FBlock connects, false when it goes.\n"
    << "  void onConnection(std::function<void(bool connected)> callback) { mOnConnection = "
       "std::move(callback); }\n"
    << "  void onError(ErrorCallback callback) { mOnError = std::move(callback); }\n"
    << "  bool isConnected() const { return mDevice.isConnected(); }\n"
    << "  CZvLogDevBase& device() { return mDevice; }\n";
  // Each function's commands are written in the order of the description; a property ends at the
  // continue, so the Start, Result and Ack forms below are written only for methods.
  for (const SZvDescFunction& f : d.functions) {
    const std::string F = upperFirst(f.name);
    const std::string l = lowerFirst(f.name);
    o << "\n  // " << F << " (" << hex(f.fktID, 3) << ").\n";
    // A record or array gets its set/get commands from ZvPositionalCode, but still gets increment,
    // decrement, the value getter, on<F> and subscription below like any property.
    if (positional(f)) {
      ZvPositionalCode::proxyDeclarations(o, d, f);
    } else if (property(f)) {
      if (f.has(OPTYPE_SET))
        o << "  bool set" << F << "(" << parameterList(d, f, f.params) << ");\n";
      if (f.has(OPTYPE_SETGET))
        o << "  bool setGet" << F << "(" << parameterList(d, f, f.params) << ");\n";
      o << "  bool get" << F << "();\n";
    }
    if (property(f)) {
      if (f.has(OPTYPE_INCREMENT)) o << "  bool increment" << F << "(uint8_t steps = 1);\n";
      if (f.has(OPTYPE_DECREMENT)) o << "  bool decrement" << F << "(uint8_t steps = 1);\n";
      o << "  // The last Status received.\n";
      // A single-parameter property gets one getter named after the function; with several
      // parameters, each gets its own getter whose name is the function's name followed by the
      // parameter's.
      if (positional(f)) {
        o << "  " << ZvPositionalCode::valueType(d, f) << " " << l << "() const;\n";
      } else if (single(f)) {
        o << "  " << valueType(d, f, f.params[0]) << " " << l << "() const;\n";
      } else {
        for (const SZvDescParam& p : f.params)
          o << "  " << valueType(d, f, p) << " " << l << upperFirst(p.name) << "() const;\n";
      }
      o << "  // Called with every Status: answers and notifications.\n"
        << "  void on" << F << "(" << statusCallbackType(d, f) << " callback) { " << memberName(f)
        << ".onStatus = std::move(callback); }\n";
      if (f.notifiable)
        o << "  // Sets the Status callback and subscribes: at once when connected, else when\n"
             "  // the FBlock connects; the MOST server renews it when the FBlock comes back.\n"
          << "  bool subscribe" << F << "(" << statusCallbackType(d, f) << " callback);\n"
          << "  bool unsubscribe" << F << "();\n";
      continue;
    }
    if (f.has(OPTYPE_START))
      o << "  bool " << l << "Start(" << parameterList(d, f, f.params) << ");\n";
    if (f.has(OPTYPE_STARTRESULT)) {
      // With no parameters the callback is the only argument, so the separating ", " is left out;
      // the ack forms below and defineMembers build args the same way.
      const std::string args = f.params.empty() ? "" : parameterList(d, f, f.params) + ", ";
      o << "  // onResult is called with the Result; errors go to onError.\n"
        << "  bool " << l << "StartResult(" << args << callbackType(d, f, f.result)
        << " onResult);\n";
    }
    if (f.has(OPTYPE_ABORT)) o << "  bool " << l << "Abort();\n";
    // Each acknowledged form the function has becomes its own command, named from ack.name,
    // returning the sender handle of the session it opened.
    for (const SZvAckForm& ack : kAckForms) {
      if (!f.has(ack.opType)) continue;
      const std::string args = f.params.empty() ? "" : parameterList(d, f, f.params) + ", ";
      o << "  // A session of its own: its sender handle, or kNoSession when nothing was sent.\n"
        << "  uint16_t " << l << ack.name << "(" << args << callbackType(d, f, f.result)
        << " onResult);\n";
    }
    if (f.has(OPTYPE_ABORTACK)) o << "  bool " << l << "AbortAck(uint16_t session);\n";
  }
  // The struct types are public because the handler classes live outside the proxy, in the
  // source's anonymous namespace, and take a reference to them; the struct members themselves stay
  // private.
  o << "\n  // The parameter objects and the framework's function of each function.\n";
  for (const SZvDescFunction& f : d.functions) {
    declareStruct(o, d, f);
  }
  // connected and failed are public for the same reason: the connection listener and the handlers
  // call them. failed does nothing when no error callback is set.
  o << "\n  // For the handlers.\n  void connected(bool on);\n  void failed(uint16_t fktID, "
       "uint8_t code) {\n"
       "    if (mOnError) mOnError(fktID, code);\n  }\n\n private:\n";
  // The proxy deletes copying because each function object holds the addresses of its struct's
  // parameter objects; a copy would still point at the original's.
  for (const SZvDescFunction& f : d.functions) {
    o << "  " << structName(f) << " " << memberName(f) << ";\n";
  }
  o << "  // Enters the functions, their handlers and the connection listener.\n"
       "  void attach(CZvMOSTAdapter& adapter);\n\n"
       "  std::function<void(bool)> mOnConnection;\n  ErrorCallback mOnError;\n"
       "  // After the functions: the device makes them forget it when it goes. Null\n"
       "  // when the application gave its own.\n"
       "  std::unique_ptr<CZvLogDevBase> mOwnDevice;\n"
       "  CZvLogDevBase& mDevice;\n"
       "  // Before the device goes, its listeners leave it.\n"
       "  std::vector<std::unique_ptr<IZvLogDevInfoConsumer>> mListeners;\n"
       "  IZvLogDevInfoConsumer* mConnectionListener = nullptr;\n};\n";
}

// "uint8_t celsius" arguments checked against the description.
void checkArguments(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f,
                    const std::vector<SZvDescParam>& params, const char* failure) {
  // validity returns an empty test when the description gives no bound for the parameter, and then
  // no check is written. failure is "false" for bool commands and "kNoSession" for the ack forms.
  for (const SZvDescParam& p : params) {
    const std::string test = validity(d, f, p, p.name);
    if (!test.empty()) o << "  if (!(" << test << ")) return " << failure << ";\n";
  }
}

// Joins the converted members with ", ": two params a and b with owner "mF." and prefix "status"
// give the received() text of mF.statusA, then that of mF.statusB.
std::string receivedList(const SZvFBlockDescription& d, const SZvDescFunction& f,
                         const std::vector<SZvDescParam>& params, const std::string& owner,
                         const char* prefix) {
  std::string out;
  for (const SZvDescParam& p : params)
    out += (out.empty() ? "" : ", ") + received(d, f, p, owner + member(prefix, p));
  return out;
}

// Each function gets a handler bound to its framework function that turns the framework's events
// into the struct's callbacks and into proxy.failed with the function's fktID constant.
void defineHandler(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string cls = proxyClass(d);
  const std::string F = upperFirst(f.name);
  const std::string s = cls + "::" + structName(f);
  const std::string id = typesNamespace(d) + "::k" + F;
  o << "class C" << F << "Handler : public CZvLogFuncHandler {\n public:\n  C" << F << "Handler("
    << cls << "& proxy, " << s << "& f, CZvMOSTAdapter& adapter)\n"
    << "      : CZvLogFuncHandler(f.function, adapter), mProxy(proxy), mF(f) {}\n";
  if (property(f)) {
    if (positional(f)) {
      ZvPositionalCode::proxyOnStatus(o, d, f);
    } else {
      o << "  void onStatus(const CZvLogDevInfoEvent&) override {\n    if (mF.onStatus) "
           "mF.onStatus("
        << receivedList(d, f, f.params, "mF.", "status") << ");\n  }\n";
    }
    // A property's Error reports the FBlock's code from getErrorCode. Every timeout goes through
    // timedOut, which reports code 0 as the ErrorCallback rule says.
    o << "  void onError(const CZvLogDevInfoEvent&) override { mProxy.failed(" << id
      << ", mF.function.getErrorCode()); }\n"
      << "  void onGetTimeout(const CZvLogDevInfoEvent&) override { timedOut(); }\n"
      << "  void onStatusTimeout(const CZvLogDevInfoEvent&) override { timedOut(); }\n"
      << "  void onNotificationTimeout(const CZvLogDevInfoEvent&) override { timedOut(); }\n";
  } else {
    if (f.has(OPTYPE_STARTRESULT))
      o << "  void onResult(const CZvLogDevInfoEvent&) override {\n    if (mF.onResult) "
           "mF.onResult("
        << receivedList(d, f, f.result, "mF.", "result") << ");\n  }\n";
    if (plainStart(f))
      o << "  void onError(const CZvLogDevInfoEvent&) override { mProxy.failed(" << id
        << ", mF.function.getErrorCode()); }\n"
        << "  // The FBlock is still at work: the Result follows.\n"
        << "  void onProcessing(const CZvLogDevInfoEvent&) override {}\n";
    if (acknowledged(f)) o << "  void onProcessingAck(const CZvLogDevInfoEvent&) override {}\n";
    // The sender handle picks both the session and its callback. The Result values are read from
    // that session's own parameters. The callback runs only when every one was found, and end()
    // runs in either case, so neither the map nor the framework keeps the session.
    if (acknowledged(f)) {
      o << "  void onResultAck(const CZvLogDevInfoEvent& event) override {\n"
        << "    const uint16_t handle = static_cast<uint16_t>(event.getData().senderHandle);\n"
        << "    auto callback = mF.onResultAck.find(handle);\n"
        << "    if (callback != mF.onResultAck.end() && callback->second) {\n";
      std::string args;
      std::string present;
      // The session pointer is declared only when there are results, since only the getParam calls
      // below use it.
      if (!f.result.empty()) o << "      CZvLogFuncMethod::tSession* session = nullptr;\n";
      for (size_t i = 0; i < f.result.size(); ++i) {
        const SZvDescParam& p = f.result[i];
        const std::string local = "p" + std::to_string(i);
        o << "      const auto* " << local << " = static_cast<const " << paraClass(p)
          << "*>(mF.function.getParam(handle, " << i
          << ", ZvMOSTTypes::OPTYPE_RESULTACK, session));\n";
        args += (args.empty() ? "" : ", ") + received(d, f, p, "(*" + local + ")");
        present += (present.empty() ? "" : " && ") + local + " != nullptr";
      }
      // With no result parameters present stays empty and the callback is called without
      // arguments.
      if (present.empty()) {
        o << "      callback->second();\n";
      } else {
        o << "      if (" << present << ") callback->second(" << args << ");\n";
      }
      // An ErrorAck reports the code of that session, not the function's last one, and then ends
      // the session like a ResultAck.
      o << "    }\n    end(handle);\n  }\n"
        << "  void onErrorAck(const CZvLogDevInfoEvent& event) override {\n"
        << "    const uint16_t handle = static_cast<uint16_t>(event.getData().senderHandle);\n"
        << "    mProxy.failed(" << id
        << ", mF.function.getErrorCode(handle));\n    end(handle);\n  }\n";
    }
    o << "  void onMethodTimeout(const CZvLogDevInfoEvent&) override { timedOut(); }\n";
  }
  // An internal error is treated as a timeout. A transmission-control failure reports code 0 but,
  // unlike timedOut, leaves the function's error set as it is.
  o << "  void onErrorInternal(const CZvLogDevInfoEvent&) override { timedOut(); }\n"
    << "  void onErrorTransmissionControl(const CZvLogDevInfoEvent&) override { mProxy.failed("
    << id << ", 0); }\n\n private:\n"
    << "  void timedOut() {\n    mF.function.clearErrorSet();\n    mProxy.failed(" << id
    << ", 0);\n  }\n";
  // Only acknowledged methods have sessions and the onResultAck map, so only their handlers get
  // end().
  if (acknowledged(f))
    o << "  void end(uint16_t handle) {\n    mF.onResultAck.erase(handle);\n    "
         "mF.function.deleteSession(handle);\n  }\n";
  o << "  " << cls << "& mProxy;\n  " << s << "& mF;\n};\n\n";
}

// Writes each struct's constructor. It sets the function's ID and available OPTypes, and registers
// the members' addresses in the function's parameter lists, so function.send later reads whatever
// the commands assigned.
void defineStruct(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string s = proxyClass(d) + "::" + structName(f);
  // The session class's InitializeSession is written before the constructor that needs the class.
  if (acknowledged(f)) o << initializeSession(f, s);
  o << s << "::" << structName(f) << "()";
  // A property, or a method without acknowledged forms, holds a plain framework class that takes
  // the defaults here; an acknowledged method's CMethod supplies them in its own constructor.
  if (property(f) || !acknowledged(f)) o << " : function(CZvLogFuncBaseConfig::defaults())";
  o << " {\n  function.setFunctionID(" << typesNamespace(d) << "::k" << upperFirst(f.name) << ");\n"
    << "  function.setAvailableOPTypes(" << opTypeMask(f, false) << ");\n";
  if (positional(f)) {
    ZvPositionalCode::proxyConstructor(o, d, f);
    if (f.notifiable) o << "  function.setNotifiable(true);\n";
  } else if (property(f)) {
    // What the proxy sends goes in the described encoding.
    for (const SZvDescParam& p : f.params) {
      // Only the values the proxy sends need the described encoding; status members are registered
      // as they are.
      if (takesSet(f)) o << encoding(p, member("new", p) + ".", "  ");
      o << "  function.getStatusParams().addParameter(&" << member("status", p) << ");\n";
      if (f.has(OPTYPE_SET))
        o << "  function.getSetParams().addParameter(&" << member("new", p) << ");\n";
      if (f.has(OPTYPE_SETGET))
        o << "  function.getSetGetParams().addParameter(&" << member("new", p) << ");\n";
    }
    if (f.has(OPTYPE_INCREMENT)) o << "  function.getIncParams().addParameter(&steps);\n";
    if (f.has(OPTYPE_DECREMENT)) o << "  function.getDecParams().addParameter(&steps);\n";
    if (f.notifiable) o << "  function.setNotifiable(true);\n";
  } else if (plainStart(f)) {
    for (const SZvDescParam& p : f.params) {
      o << encoding(p, member("start", p) + ".", "  ");
      if (f.has(OPTYPE_START))
        o << "  function.getStartParams().addParameter(&" << member("start", p) << ");\n";
      if (f.has(OPTYPE_STARTRESULT))
        o << "  function.getStartResultParams().addParameter(&" << member("start", p) << ");\n";
    }
    for (const SZvDescParam& p : f.result)
      o << "  function.getResultParams().addParameter(&" << member("result", p) << ");\n";
  }
  o << "}\n\n";
}

// subscribe<F> and unsubscribe<F> of a notifiable property.
void defineSubscription(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string cls = proxyClass(d);
  const std::string F = upperFirst(f.name);
  const std::string m = memberName(f) + ".";
  if (f.notifiable) {
    o << "bool " << cls << "::subscribe" << F << "(" << statusCallbackType(d, f)
      << " callback) {\n  " << m << "onStatus = std::move(callback);\n  " << m << "wanted = true;\n"
      << "  // From now on the MOST server routes the notifications to this device each\n"
         "  // time the FBlock (re)connects.\n  "
      << m << "function.setUseImplicitNotifications(true);\n  if (!isConnected() || " << m
      << "subscribed) return true;\n  " << m << "subscribed = " << m << "function.setNotification("
      << m << "handler);\n  return " << m << "subscribed;\n}\n\n"
      << "bool " << cls << "::unsubscribe" << F << "() {\n  " << m << "wanted = false;\n  " << m
      << "function.setUseImplicitNotifications(false);\n  " << m << "subscribed = false;\n  return "
      << m << "function.deleteNotification(" << m << "handler);\n}\n\n";
  }
}

// Writes the bodies of each function's commands and getters. A record or array takes its commands
// from ZvPositionalCode and reads its value through the <l>Value helper written among the source's
// helpers.
void defineMembers(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string cls = proxyClass(d);
  const std::string F = upperFirst(f.name);
  const std::string l = lowerFirst(f.name);
  const std::string m = memberName(f) + ".";
  if (positional(f)) {
    ZvPositionalCode::proxyMembers(o, d, f);
    o << ZvPositionalCode::valueType(d, f) << " " << cls << "::" << l << "() const { return " << l
      << "Value(" << memberName(f) << "); }\n\n";
    defineSubscription(o, d, f);
    return;
  }
  if (property(f)) {
    static const struct {
      uint8_t opType;
      const char* verb;
    } kSets[] = {{OPTYPE_SET, "set"}, {OPTYPE_SETGET, "setGet"}};
    // Set and SetGet share one body shape: every argument is checked first, then each is assigned
    // to its new member, and send runs only when all of that succeeded.
    for (const auto& set : kSets) {
      if (!f.has(set.opType)) continue;
      o << "bool " << cls << "::" << set.verb << F << "(" << parameterList(d, f, f.params)
        << ") {\n";
      checkArguments(o, d, f, f.params, "false");
      for (const SZvDescParam& p : f.params)
        o << "  if (!" << assign(p, m + member("new", p), p.name) << ") return false;\n";
      o << "  return " << m << "function.send(ZvMOSTTypes::"
        << (set.opType == OPTYPE_SET ? "OPTYPE_SET" : "OPTYPE_SETGET") << ");\n}\n\n";
    }
    o << "bool " << cls << "::get" << F << "() { return " << m
      << "function.send(ZvMOSTTypes::OPTYPE_GET); }\n\n";
    static const struct {
      uint8_t opType;
      const char* verb;
      const char* constant;
    } kSteps[] = {{OPTYPE_INCREMENT, "increment", "OPTYPE_INCREMENT"},
                  {OPTYPE_DECREMENT, "decrement", "OPTYPE_DECREMENT"}};
    for (const auto& step : kSteps) {
      if (!f.has(step.opType)) continue;
      // The && makes increment/decrement send nothing when the step count cannot be stored.
      o << "bool " << cls << "::" << step.verb << F << "(uint8_t steps) {\n  return " << m
        << "steps.setValueUINT8(steps) && " << m << "function.send(ZvMOSTTypes::" << step.constant
        << ");\n}\n\n";
    }
    if (single(f)) {
      o << valueType(d, f, f.params[0]) << " " << cls << "::" << l << "() const { return "
        << received(d, f, f.params[0], m + member("status", f.params[0])) << "; }\n\n";
    } else {
      for (const SZvDescParam& p : f.params)
        o << valueType(d, f, p) << " " << cls << "::" << l << upperFirst(p.name)
          << "() const { return " << received(d, f, p, m + member("status", p)) << "; }\n\n";
    }
    defineSubscription(o, d, f);
    return;
  }
  if (f.has(OPTYPE_START)) {
    o << "bool " << cls << "::" << l << "Start(" << parameterList(d, f, f.params) << ") {\n";
    checkArguments(o, d, f, f.params, "false");
    for (const SZvDescParam& p : f.params)
      o << "  if (!" << assign(p, m + member("start", p), p.name) << ") return false;\n";
    o << "  return " << m << "function.send(ZvMOSTTypes::OPTYPE_START);\n}\n\n";
  }
  // The callback is stored before sending; should the send fail, the stored callback stays until
  // the next StartResult replaces it.
  if (f.has(OPTYPE_STARTRESULT)) {
    const std::string args = f.params.empty() ? "" : parameterList(d, f, f.params) + ", ";
    o << "bool " << cls << "::" << l << "StartResult(" << args << callbackType(d, f, f.result)
      << " onResult) {\n";
    checkArguments(o, d, f, f.params, "false");
    for (const SZvDescParam& p : f.params)
      o << "  if (!" << assign(p, m + member("start", p), p.name) << ") return false;\n";
    o << "  " << m << "onResult = std::move(onResult);\n  return " << m
      << "function.send(ZvMOSTTypes::OPTYPE_STARTRESULT);\n}\n\n";
  }
  if (f.has(OPTYPE_ABORT))
    o << "bool " << cls << "::" << l << "Abort() { return " << m
      << "function.send(ZvMOSTTypes::OPTYPE_ABORT); }\n\n";
  // Each ack form opens a session and fills that session's own copy of each parameter. Any failed
  // lookup, assignment or send deletes the session and returns kNoSession. The callback is stored
  // under the handle only after sendAck succeeds.
  for (const SZvAckForm& ack : kAckForms) {
    if (!f.has(ack.opType)) continue;
    const std::string args = f.params.empty() ? "" : parameterList(d, f, f.params) + ", ";
    o << "uint16_t " << cls << "::" << l << ack.name << "(" << args << callbackType(d, f, f.result)
      << " onResult) {\n";
    checkArguments(o, d, f, f.params, "kNoSession");
    o << "  const uint16_t handle = " << m
      << "function.addSession();\n  if (handle == kNoSession) return kNoSession;\n";
    for (size_t i = 0; i < f.params.size(); ++i) {
      const SZvDescParam& p = f.params[i];
      const std::string local = "p" + std::to_string(i);
      // Each parameter gets its own session<i> and p<i> names, so the declarations written in one
      // function body never collide.
      o << "  CZvLogFuncMethod::tSession* session" << i << " = nullptr;\n  auto* " << local
        << " = static_cast<" << paraClass(p) << "*>(" << m << "function.getParam(handle, " << i
        << ", ZvMOSTTypes::" << ack.constant << ", session" << i << "));\n"
        << "  if (" << local << " == nullptr || !" << assign(p, "(*" + local + ")", p.name)
        << ") {\n    " << m << "function.deleteSession(handle);\n    return kNoSession;\n  }\n";
    }
    o << "  if (!" << m << "function.sendAck(handle, ZvMOSTTypes::" << ack.constant << ")) {\n    "
      << m << "function.deleteSession(handle);\n    return kNoSession;\n  }\n  " << m
      << "onResultAck[handle] = std::move(onResult);\n  return handle;\n}\n\n";
  }
  // session is a handle an ack form returned earlier; it is passed to sendAck as it stands.
  if (f.has(OPTYPE_ABORTACK))
    o << "bool " << cls << "::" << l << "AbortAck(uint16_t session) {\n  return " << m
      << "function.sendAck(session, ZvMOSTTypes::OPTYPE_ABORTACK);\n}\n\n";
}

}  // namespace

namespace ZvCodeWriter {

// Writes the proxy's header. The arrays header is included once, when any function is positional;
// the break stops a second include.
std::string proxyHeader(const SZvFBlockDescription& d, const std::string& stem) {
  const std::string guard = upperGuard(stem, "PROXY");
  std::ostringstream o;
  o << banner(d) << "//\n// The controller side of " << d.name << ": " << proxyClass(d)
    << ", a typed proxy of the FBlock.\n#ifndef " << guard << "\n#define " << guard
    << "\n\n#include <cstdint>\n#include <functional>\n#include <map>\n#include <memory>\n#include "
       "<string>\n"
       "#include <vector>\n\n"
    << "#include \"fbkit/controller/log_dev_base.h\"\n#include "
       "\"fbkit/controller/log_dev_info_event.h\"\n"
    << "#include \"fbkit/controller/log_func_method.h\"\n#include "
       "\"fbkit/controller/log_func_property.h\"\n"
    << "#include \"fbkit/params/parameters.h\"\n";
  for (const SZvDescFunction& f : d.functions) {
    if (!positional(f)) continue;
    o << "#include \"fbkit/controller/log_func_prop_arrays.h\"\n";
    break;
  }
  // Forward declarations are enough because the header uses these two classes only by reference.
  o << "#include \"" << stem << "_types.h\"\n\nclass CZvMOSTAdapter;\nclass IZvMOSTClientPort;\n\n";
  declareProxy(o, d);
  o << "\n#endif  // " << guard << "\n";
  return o.str();
}

// Writes the source in dependency order. First the helpers, the connection listener and the
// handlers in an anonymous namespace, then the struct constructors, the proxy's constructors and
// destructor, attach, connected, and the command bodies. attach needs the handler classes defined
// above it.
std::string proxySource(const SZvFBlockDescription& d, const std::string& stem) {
  const std::string cls = proxyClass(d);
  std::ostringstream o;
  o << banner(d) << "#include \"" << stem << "_proxy.h\"\n\n#include <algorithm>\n\n"
    << "#include \"fbkit/client/most_client_port.h\"\n#include \"fbkit/client/most_protocol.h\"\n"
    << "#include \"fbkit/controller/log_dev_admin.h\"\n#include "
       "\"fbkit/controller/log_func_handler.h\"\n\n"
    << "namespace {\n\n"
    << helpers(d);
  for (const SZvDescFunction& f : d.functions) {
    if (positional(f)) ZvPositionalCode::proxyHelpers(o, d, f);
  }
  o << "// Tells the proxy when the FBlock connects and disconnects.\n"
       "class CConnectionListener : public IZvLogDevInfoConsumer {\n public:\n"
    << "  CConnectionListener(" << cls
    << "& proxy, CZvMOSTAdapter& adapter) : IZvLogDevInfoConsumer(adapter), mProxy(proxy) {}\n"
    << "  void processEvent(const CZvLogDevInfoEvent& event) override {\n"
       "    const uint32_t reason = event.getData().reason;\n"
       "    if (reason == CZvLogDevInfoData::REASON_LOGDEV_CONNECTED) mProxy.connected(true);\n"
       "    if (reason == CZvLogDevInfoData::REASON_LOGDEV_DISCONNECTED) "
       "mProxy.connected(false);\n  }\n\n"
       " private:\n  "
    << cls << "& mProxy;\n};\n\n";
  for (const SZvDescFunction& f : d.functions) {
    defineHandler(o, d, f);
  }
  o << "}  // namespace\n\n";
  for (const SZvDescFunction& f : d.functions) {
    defineStruct(o, d, f);
  }
  // mOwnDevice is declared before mDevice, so it is built first and *mOwnDevice is valid when
  // mDevice binds to it. The device is entered into the admin only when the client has one, after
  // attach has added its functions.
  o << cls << "::" << cls
    << "(IZvMOSTClientPort& client, CZvMOSTAdapter& adapter, uint8_t instID)\n"
    << "    : mOwnDevice(new CZvLogDevBase(kFBlockID, instID, nullptr, &client)), "
       "mDevice(*mOwnDevice) {\n"
    << "  attach(adapter);\n"
    << "  if (CZvLogDevAdmin* admin = client.findLogDevAdmin()) {\n"
    << "    admin->addLogDev(ZvMOSTTypes::makeFBlockKey(kFBlockID, instID), &mDevice);\n  }\n}\n\n"
    << cls << "::" << cls
    << "(CZvLogDevBase& device, CZvMOSTAdapter& adapter) : mDevice(device) {\n"
    << "  attach(adapter);\n}\n\n"
    << cls << "::~" << cls << "() {\n"
    << "  // The functions leave a device of the application's by themselves.\n"
    << "  if (!mOwnDevice) mDevice.releaseLogDev(mConnectionListener);\n";
  // Each function is added to the device and gets a handler owned by mListeners; a property also
  // keeps its handler's pointer for setNotification. The connection listener comes last and is
  // registered as the device's base listener.
  o << "}\n\nvoid " << cls << "::attach(CZvMOSTAdapter& adapter) {\n";
  for (const SZvDescFunction& f : d.functions) {
    o << "  mDevice.addFunction(&" << memberName(f) << ".function);\n";
    o << "  mListeners.emplace_back(new C" << upperFirst(f.name) << "Handler(*this, "
      << memberName(f) << ", adapter));\n";
    if (property(f)) o << "  " << memberName(f) << ".handler = mListeners.back().get();\n";
  }
  o << "  mListeners.emplace_back(new CConnectionListener(*this, adapter));\n"
    << "  mConnectionListener = mListeners.back().get();\n"
    << "  mDevice.registerBaseListener(mConnectionListener);\n}\n\n"
    << "void " << cls << "::connected(bool on) {\n";
  // On connect, wanted notifications not yet in place are asked for before the application's
  // callback runs, so the callback sees them already requested.
  for (const SZvDescFunction& f : d.functions) {
    if (property(f) && f.notifiable)
      o << "  if (on && " << memberName(f) << ".wanted && !" << memberName(f)
        << ".subscribed) {\n    " << memberName(f) << ".subscribed = " << memberName(f)
        << ".function.setNotification(" << memberName(f) << ".handler);\n  }\n";
  }
  o << "  if (mOnConnection) mOnConnection(on);\n}\n\n";
  for (const SZvDescFunction& f : d.functions) {
    defineMembers(o, d, f);
  }
  // Each member body ends with a blank line; the last ones are trimmed so the file ends after the
  // final body.
  return withoutTrailingBlankLines(o.str());
}

}  // namespace ZvCodeWriter
