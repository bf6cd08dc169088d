// The FBlock side: the application interface (one typed virtual per command
// the application answers), the FBlock class holding each function's
// parameter objects with their ranges, its framework function and handler,
// and typed setters that send the Status or Result.
#include <sstream>

#include "fbkit/client/most_protocol.h"
#include "tools/fbkit_gen/code_names.h"
#include "tools/fbkit_gen/code_writer.h"
#include "tools/fbkit_gen/positional_code.h"

using namespace ZvCodeNames;
using namespace ZvMOSTTypes;

namespace {

// structName and memberName turn a function name into the nested struct type and the FBlock member
// that holds it; for a function "volume" they give SVolume, held in mVolume. Handlers,
// constructors and setters all build the same names through these helpers, so the generated
// references match.
std::string structName(const SZvDescFunction& f) { return "S" + upperFirst(f.name); }
std::string memberName(const SZvDescFunction& f) { return "m" + upperFirst(f.name); }
// Names a parameter object by its role prefix ("status", "new", "start" or "result") and the
// capitalised parameter name; a parameter "level" becomes statusLevel. declareStruct declares
// members with these names, and handlers and setters refer to them the same way.
std::string member(const char* prefix, const SZvDescParam& p) {
  return prefix + upperFirst(p.name);
}

// A property of one number or boolean is one of the ready-made properties
// (function_prop_typed.h) that hand-written FBlocks use, when the class
// carries it as described: the step of CZvNumberProperty<T> has the width of
// T on the wire, where Increment and Decrement carry one byte, so a number
// that takes steps must be a uint8.
bool readyMade(const SZvDescFunction& f) {
  // Only a property with a single parameter qualifies; methods and properties of several
  // parameters get the framework's generic classes.
  if (f.kind != SZvDescFunction::Property || !single(f)) return false;
  const SZvDescParam& p = f.params[0];
  // A boolean qualifies whether or not it takes steps.
  if (p.type == EZvDescType::Boolean) return true;
  // A number without Increment or Decrement qualifies at any width. With steps, only an unsigned
  // 8-bit number qualifies: a uint16 with Increment returns false and gets CZvFunctionPropSingle
  // with its own steps member.
  return p.type == EZvDescType::Number && (!takesSteps(f) || (p.width == 8 && !p.isSigned));
}

// Requires readyMade(f), so params[0] exists and is a Boolean or a Number.
std::string readyMadeClass(const SZvDescFunction& f) {
  const SZvDescParam& p = f.params[0];
  return p.type == EZvDescType::Boolean ? "CZvBoolProperty"
                                        : "CZvNumberProperty<" + intType(p) + ">";
}

// The ready-made property's constructor arguments: ID, initial value, range
// and most steps, OPTypes.
std::string readyMadeArguments(const SZvFBlockDescription& d, const SZvDescFunction& f) {
  // The order of the arguments must follow the ready-made constructor: function ID, initial value,
  // then min, max and most steps for a number, then the OPType mask.
  const SZvDescParam& p = f.params[0];
  std::string args = typesNamespace(d) + "::k" + upperFirst(f.name) + ", ";
  if (p.type == EZvDescType::Boolean) {
    args += p.initial != 0 ? "true" : "false";
  } else {
    const std::string T = intType(p);
    // For initial 5, min 0, max 10 and maxSteps 20 this writes T{5}, T{0}, T{10}, T{20}; without
    // steps the last one is T{1}. Braced initialisation makes a constant that does not fit T a
    // compile error in the generated code, not a silent conversion.
    args += T + "{" + std::to_string(p.initial) + "}, " + T + "{" + std::to_string(p.min) + "}, " +
            T + "{" + std::to_string(p.max) + "}, " + T + "{" +
            std::to_string(takesSteps(f) ? f.maxSteps : 1) + "}";
  }
  // The OPType mask always comes last, on its own indented line of the generated initializer.
  return args + ",\n        " + opTypeMask(f, true);
}

// The order of the tests decides the class, so a positional function never receives a ready-made
// class. Acknowledged methods get "CMethod", the nested class that declareStruct writes into their
// struct; other methods get the plain unclassified method.
std::string functionClass(const SZvDescFunction& f) {
  if (positional(f)) return ZvPositionalCode::fblockFunctionClass(f);
  if (readyMade(f)) return readyMadeClass(f);
  if (f.kind == SZvDescFunction::Method)
    return acknowledged(f) ? "CMethod" : "CZvFunctionMethodUnclassified";
  return single(f) ? "CZvFunctionPropSingle" : "CZvFunctionPropUnclassified";
}

// Writes the application interface. The two error callbacks have empty defaults. Each function
// adds pure virtuals only for the command OPTypes it offers, so Get and notifications produce no
// virtual.
void declareInterface(std::ostream& o, const SZvFBlockDescription& d) {
  const std::string app = "I" + upperFirst(d.name) + "Application";
  const std::string cls = "C" + upperFirst(d.name) + "FBlock";
  o << "// What the application answers. Each virtual is called once the framework has\n"
       "// checked the command's parameters against the description; values out of range\n"
       "// never get here (the framework answers them with Error 0x06). Called on the\n"
       "// thread of the device's MOST client.\n"
    << "class " << app << " {\n public:\n  virtual ~" << app << "() = default;\n"
    << "  // A report of function fktID to routingAddress (a Status, Result or Error) was\n"
       "  // not delivered. Nothing to answer; by default nothing happens.\n"
    << "  virtual void onReportNotDelivered(uint16_t /*fktID*/, uint32_t /*routingAddress*/) {}\n"
    << "  // The framework answered a command of function fktID from routingAddress\n"
       "  // itself with Error code (a value it refused, a session it could not open).\n"
    << "  virtual void onCommandRefused(uint16_t /*fktID*/, uint8_t /*code*/,\n"
       "                                uint32_t /*routingAddress*/) {}\n";
  for (const SZvDescFunction& f : d.functions) {
    const std::string F = upperFirst(f.name);
    if (f.kind == SZvDescFunction::Property) {
      // A positional property's Set also receives the part parameters from
      // ZvPositionalCode::partParameters. SetGet has no virtual of its own, because the generated
      // handler sends onSetGet to onSet.
      if (takesSet(f) && positional(f)) {
        o << "  // " << F << ".Set" << (f.has(OPTYPE_SETGET) ? " and SetGet" : "")
          << " of the part named (-1: all), given with the whole value it makes:\n"
          << "  // answer with " << cls << "::set" << F << " (the Status of the part), or send" << F
          << "Error.\n";
        o << "  virtual void on" << F << "Set(" << parameterList(d, f, f.params)
          << ZvPositionalCode::partParameters(f, false) << ") = 0;\n";
      } else if (takesSet(f)) {
        o << "  // " << F << ".Set" << (f.has(OPTYPE_SETGET) ? " and SetGet" : "")
          << ": answer with " << cls << "::set" << F << " (the Status), or send" << F << "Error.\n";
        o << "  virtual void on" << F << "Set(" << parameterList(d, f, f.params) << ") = 0;\n";
      }
      // The comment text reads params[0].step, so a property with Increment or Decrement needs at
      // least one parameter. The virtual receives only the step count.
      if (f.has(OPTYPE_INCREMENT))
        o << "  // " << F << ".Increment by steps (1.." << f.maxSteps << ") of " << f.params[0].step
          << "; answer as a Set.\n"
          << "  virtual void on" << F << "Increment(uint8_t steps) = 0;\n";
      if (f.has(OPTYPE_DECREMENT))
        o << "  // " << F << ".Decrement by steps (1.." << f.maxSteps << ") of " << f.params[0].step
          << "; answer as a Set.\n"
          << "  virtual void on" << F << "Decrement(uint8_t steps) = 0;\n";
      // Skips the method OPTypes, which a property never has.
      continue;
    }
    // Start and StartResult take the same parameters, f.params.
    if (f.has(OPTYPE_START))
      o << "  // " << F << ".Start: nothing is answered.\n"
        << "  virtual void on" << F << "Start(" << parameterList(d, f, f.params) << ") = 0;\n";
    if (f.has(OPTYPE_STARTRESULT))
      o << "  // " << F << ".StartResult: answer with " << cls << "::send" << F << "Result or send"
        << F << "Error.\n"
        << "  virtual void on" << F << "StartResult(" << parameterList(d, f, f.params)
        << ") = 0;\n";
    if (f.has(OPTYPE_ABORT))
      o << "  // " << F << ".Abort of the running StartResult.\n  virtual void on" << F
        << "Abort() = 0;\n";
    // The acknowledged forms put the session first, so the parameters follow it after a comma.
    // With no parameters, only the session is passed, as in onXStartAck(uint64_t session).
    const std::string args = f.params.empty() ? "" : ", " + parameterList(d, f, f.params);
    if (f.has(OPTYPE_STARTACK))
      o << "  // " << F << ".StartAck in session: answer with " << cls << "::send" << F
        << "ResultAck or send" << F << "ErrorAck.\n"
        << "  virtual void on" << F << "StartAck(uint64_t session" << args << ") = 0;\n";
    if (f.has(OPTYPE_STARTRESULTACK))
      o << "  // " << F << ".StartResultAck in session: answer with " << cls << "::send" << F
        << "ResultAck or send" << F << "ErrorAck.\n"
        << "  virtual void on" << F << "StartResultAck(uint64_t session" << args << ") = 0;\n";
    // AbortAck carries no parameters, only the session.
    if (f.has(OPTYPE_ABORTACK))
      o << "  // " << F << ".AbortAck of session; answer with send" << F
        << "ErrorAck (method aborted).\n"
        << "  virtual void on" << F << "AbortAck(uint64_t session) = 0;\n";
  }
  o << "};\n\n";
}

// Writes one function's nested struct; its constructor is defined by defineStruct. Positional
// functions get their members from ZvPositionalCode, and ready-made properties hold only their
// function object. The early returns keep both of these from getting the function line written at
// the end.
void declareStruct(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  o << "  // " << f.name << " (" << hex(f.fktID, 3) << ").\n  struct " << structName(f)
    << " {\n    " << structName(f) << "();\n";
  if (positional(f)) {
    ZvPositionalCode::fblockStructMembers(o, d, f);
    o << "  };\n";
    return;
  }
  if (readyMade(f)) {
    o << "    " << functionClass(f) << " function{" << readyMadeArguments(d, f) << "};\n  };\n";
    return;
  }
  // A property keeps a status object for each parameter. With Set it also keeps a separate "new"
  // object that receives the commanded value: the handler passes the new values to the
  // application, and only set<F> writes the status. A steps object exists only when the property
  // takes steps.
  if (f.kind == SZvDescFunction::Property) {
    for (const SZvDescParam& p : f.params)
      o << "    " << declaration(p, member("status", p)) << "\n";
    if (takesSet(f)) {
      for (const SZvDescParam& p : f.params)
        o << "    " << declaration(p, member("new", p)) << "\n";
    }
    if (takesSteps(f)) o << "    " << stepsDeclaration(f) << "\n";
  } else if (acknowledged(f)) {
    o << "    // Each session gets its own parameters.\n"
         "    class CMethod : public CZvFunctionMethodUnclassified {\n     public:\n"
         "      CMethod(uint16_t functionID, uint32_t opTypes) : "
         "CZvFunctionMethodUnclassified(functionID, opTypes) {}\n\n"
         "     protected:\n      void InitializeSession(tSession& session) override;\n    };\n";
  }
  // A plain Start or StartResult uses start and result objects shared by all commands, while
  // acknowledged forms read the session's lists instead. A method can offer both kinds and then
  // gets both.
  if (f.kind == SZvDescFunction::Method && plainStart(f)) {
    for (const SZvDescParam& p : f.params)
      o << "    " << declaration(p, member("start", p)) << "\n";
    for (const SZvDescParam& p : f.result)
      o << "    " << declaration(p, member("result", p)) << "\n";
  }
  // Members are constructed in the order they are declared. Declaring the function last means the
  // parameter objects exist before the function's constructor receives their addresses.
  o << "    " << functionClass(f) << " function;\n  };\n";
}

// Writes the FBlock class. The public part holds the typed accessors and setters, the nested
// structs and the accessors to the framework functions; the private part holds one struct member
// per function and the handler list.
void declareFBlock(std::ostream& o, const SZvFBlockDescription& d) {
  const std::string app = "I" + upperFirst(d.name) + "Application";
  const std::string cls = "C" + upperFirst(d.name) + "FBlock";
  o << "// The FBlock " << d.name << " (" << hex(d.fblockID, 2)
    << "): every function with its parameter objects, ranges and OPTypes, and\n"
       "// handlers that pass each checked command to the application. Gets and\n"
       "// notifications are answered by the framework from the last Status.\n"
       "// Belongs to the thread of its device's MOST client.\n"
    << "class " << cls << " {\n public:\n"
    << "  static constexpr uint8_t kFBlockID = " << typesNamespace(d) << "::kFBlockID;\n"
    << "  // \"Everything\" as a position of a record or array.\n"
    << "  static constexpr int32_t kAll = -1;\n\n"
    << "  " << cls << "(CZvMOSTAdapter& adapter, " << app << "& application);\n"
    << "  ~" << cls << "();\n  " << cls << "(const " << cls << "&) = delete;\n  " << cls
    << "& operator=(const " << cls << "&) = delete;\n"
    << "  // Adds every function to device, an instance of this FBlock.\n  void "
       "addTo(CZvDeviceBase& device);\n";
  for (const SZvDescFunction& f : d.functions) {
    const std::string F = upperFirst(f.name);
    o << "\n  // " << F << " (" << hex(f.fktID, 3) << ").\n";
    if (positional(f)) {
      ZvPositionalCode::fblockDeclarations(o, d, f);
    } else if (f.kind == SZvDescFunction::Property) {
      // A single-parameter property gets one accessor named after the function. Otherwise each
      // parameter gets its own accessor; "tone" with "bass" and "treble" yields toneBass() and
      // toneTreble().
      if (single(f)) {
        o << "  " << valueType(d, f, f.params[0]) << " " << lowerFirst(f.name) << "() const;\n";
      } else {
        for (const SZvDescParam& p : f.params)
          o << "  " << valueType(d, f, p) << " " << lowerFirst(f.name) << upperFirst(p.name)
            << "() const;\n";
      }
      // set<F> and send<F>Error are declared for every non-positional property, Get-only ones too.
      o << "  // Stores the value and sends the Status to the requester and the listeners;\n"
           "  // false (and nothing changed) when a value is outside the description.\n"
        << "  bool set" << F << "(" << parameterList(d, f, f.params) << ");\n"
        << "  // Answers the requester with Error code (ZvMOSTTypes::eErrorCode).\n"
        << "  bool send" << F << "Error(uint8_t code);\n";
    } else {
      // Plain Start methods answer through sendResult and sendError, acknowledged ones through the
      // session forms. A method with both kinds gets all four.
      if (plainStart(f)) {
        o << "  bool send" << F << "Result(" << parameterList(d, f, f.result) << ");\n"
          << "  bool send" << F << "Error(uint8_t code);\n";
      }
      if (acknowledged(f)) {
        const std::string args = f.result.empty() ? "" : ", " + parameterList(d, f, f.result);
        o << "  // False when the session is gone (aborted, or answered already).\n"
          << "  bool send" << F << "ResultAck(uint64_t session" << args << ");\n"
          << "  bool send" << F << "ErrorAck(uint64_t session, uint8_t code);\n";
      }
    }
  }
  // The structs are declared in the public section because the handler classes, defined at
  // namespace scope in the source, name CxFBlock::S<F>.
  o << "\n  // The parameter objects and the framework's function of each function.\n";
  for (const SZvDescFunction& f : d.functions) {
    declareStruct(o, d, f);
  }
  o << "\n  // The framework's functions, for what the typed members leave out.\n";
  for (const SZvDescFunction& f : d.functions) {
    // Outside its struct, an acknowledged method's nested CMethod must be qualified with the
    // struct name.
    const std::string type = f.kind == SZvDescFunction::Method && acknowledged(f)
                                 ? structName(f) + "::" + functionClass(f)
                                 : functionClass(f);
    o << "  " << type << "& " << lowerFirst(f.name) << "Function() { return " << memberName(f)
      << ".function; }\n";
  }
  o << "\n private:\n";
  // One private struct per function, in description order.
  for (const SZvDescFunction& f : d.functions) {
    o << "  " << structName(f) << " " << memberName(f) << ";\n";
  }
  // mHandlers is declared after the structs, so it is destroyed first. The handlers hold
  // references to those structs and their functions, so this order must be kept.
  o << "  std::vector<std::unique_ptr<CZvFunctionHandler>> mHandlers;\n};\n";
}

// Statements that return false when an argument is outside the description.
void checkArguments(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f,
                    const std::vector<SZvDescParam>& params) {
  // validity returns an empty string when a parameter has nothing to test, and then no statement
  // is written. Every test comes before any assignment, so an argument out of range returns false
  // before anything is stored.
  for (const SZvDescParam& p : params) {
    const std::string test = validity(d, f, p, p.name);
    if (!test.empty()) o << "  if (!(" << test << ")) return false;\n";
  }
}

// Statements that set the members (prefix) from the arguments.
void assignArguments(std::ostream& o, const std::vector<SZvDescParam>& params,
                     const std::string& owner, const char* prefix) {
  // Each assign(...) expression is tested as a success flag, and a failure returns false from the
  // generated setter.
  for (const SZvDescParam& p : params) {
    o << "  if (!" << assign(p, owner + member(prefix, p), p.name) << ") return false;\n";
  }
}

// The body of a command's handler: the received values into locals, an
// enum that lies within its range but names no value refused like an
// out-of-range value (Error 0x06), then the application's virtual.
std::string passOn(const SZvFBlockDescription& d, const SZvDescFunction& f,
                   const std::vector<SZvDescParam>& params, const char* prefix,
                   const std::string& call) {
  // The locals are named after the parameters so that nameList(params) passes them in order. A
  // ready-made property has one parameter and takes its value from function.received() instead of
  // a member.
  std::ostringstream o;
  for (const SZvDescParam& p : params)
    o << "    const " << valueType(d, f, p) << " " << p.name << " = "
      << (readyMade(f) ? "mF.function.received()" : received(d, f, p, "mF." + member(prefix, p)))
      << ";\n";
  // Only top-level Enum parameters are checked here. The position is counted from 1 and the width
  // is given in bytes; a 16-bit enum in second place gives refuse(mF.function, 2, value, 2).
  for (size_t i = 0; i < params.size(); ++i) {
    const SZvDescParam& p = params[i];
    if (p.type != EZvDescType::Enum) continue;
    o << "    if (!(" << validity(d, f, p, p.name) << ")) {\n      refuse(mF.function, " << (i + 1)
      << ", static_cast<" << intType(p) << ">(" << p.name << "), " << p.width / 8
      << ");\n      return;\n    }\n";
  }
  // The application is called only after every check has passed.
  o << "    mApplication." << call << "(" << nameList(params) << ");\n";
  return o.str();
}

// Searches recursively through record and array elements, so an enum nested inside a record counts
// as well.
bool hasEnum(const std::vector<SZvDescParam>& params) {
  for (const SZvDescParam& p : params) {
    if (p.type == EZvDescType::Enum || hasEnum(p.elements)) return true;
  }
  return false;
}

// For a method, only plain Start commands count, because they answer through refuse. For a
// property, only one with Set counts. The result decides whether the source gets refuse at all.
bool usesEnumInCommands(const SZvDescFunction& f) {
  if (f.kind == SZvDescFunction::Method) return plainStart(f) && hasEnum(f.params);
  return takesSet(f) && hasEnum(f.params);
}

bool usesEnumInCommands(const SZvFBlockDescription& d) {
  for (const SZvDescFunction& f : d.functions) {
    if (usesEnumInCommands(f)) return true;
  }
  return false;
}

// Decides whether the source gets refuseAck, looking at acknowledged methods only.
bool usesEnumInAcknowledged(const SZvFBlockDescription& d) {
  for (const SZvDescFunction& f : d.functions) {
    if (f.kind == SZvDescFunction::Method && acknowledged(f) && hasEnum(f.params)) return true;
  }
  return false;
}

// Writes one handler class per function. It overrides only the OPTypes the function offers, plus
// the two error hooks that every handler has.
void defineHandler(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string app = "I" + upperFirst(d.name) + "Application";
  const std::string cls = "C" + upperFirst(d.name) + "FBlock";
  const std::string F = upperFirst(f.name);
  const std::string s = cls + "::" + structName(f);
  // A Get-only property and a method without parameters need nothing of their
  // function but the commands.
  const bool usesF = f.kind == SZvDescFunction::Property ? takesSet(f) || takesSteps(f)
                                                         : !f.params.empty() || acknowledged(f);
  // The base class is bound to this function's framework object and to the adapter, so the events
  // it receives are this function's.
  o << "class C" << F << "Handler : public CZvFunctionHandler {\n public:\n  C" << F << "Handler("
    << s << "& f, " << app << "& application, CZvMOSTAdapter& adapter)\n"
    << "      : CZvFunctionHandler(f.function, adapter), " << (usesF ? "mF(f), " : "")
    << "mApplication(application) {}\n";
  // Positional Set code comes from ZvPositionalCode. SetGet is routed to onSet, whose answer is a
  // Status.
  if (positional(f)) {
    if (takesSet(f)) ZvPositionalCode::fblockOnSet(o, d, f);
    if (f.has(OPTYPE_SETGET))
      o << "  void onSetGet(const CZvDeviceInfoEvent& event) override { onSet(event); }\n";
  } else if (f.kind == SZvDescFunction::Property) {
    if (takesSet(f)) {
      o << "  void onSet(const CZvDeviceInfoEvent&) override {\n"
        << passOn(d, f, f.params, "new", "on" + F + "Set") << "  }\n";
      if (f.has(OPTYPE_SETGET))
        o << "  void onSetGet(const CZvDeviceInfoEvent& event) override { onSet(event); }\n";
    }
    // A ready-made property reads its step count from function.step(), the others from their steps
    // parameter as a uint8.
    if (f.has(OPTYPE_INCREMENT))
      o << "  void onIncrement(const CZvDeviceInfoEvent&) override { mApplication.on" << F
        << "Increment(" << (readyMade(f) ? "mF.function.step()" : "mF.steps.getValueUINT8()")
        << "); }\n";
    if (f.has(OPTYPE_DECREMENT))
      o << "  void onDecrement(const CZvDeviceInfoEvent&) override { mApplication.on" << F
        << "Decrement(" << (readyMade(f) ? "mF.function.step()" : "mF.steps.getValueUINT8()")
        << "); }\n";
  } else {
    if (f.has(OPTYPE_START))
      o << "  void onStart(const CZvDeviceInfoEvent&) override {\n"
        << passOn(d, f, f.params, "start", "on" + F + "Start") << "  }\n";
    if (f.has(OPTYPE_STARTRESULT))
      o << "  void onStartResult(const CZvDeviceInfoEvent&) override {\n"
        << passOn(d, f, f.params, "start", "on" + F + "StartResult") << "  }\n";
    if (f.has(OPTYPE_ABORT))
      o << "  void onAbort(const CZvDeviceInfoEvent&) override { mApplication.on" << F
        << "Abort(); }\n";
    // Each ack form names an OPType, a name suffix and the session's parameter list. A session can
    // end between receiving the command and handling it; in that case the handler returns without
    // calling the application.
    for (const SZvAckForm& ack : kAckForms) {
      if (!f.has(ack.opType)) continue;
      o << "  void on" << ack.name << "(const CZvDeviceInfoEvent& event) override {\n"
        << "    const uint64_t session = event.getData().session;\n";
      if (f.params.empty()) {
        o << "    if (mF.function.getSession(session) == nullptr) return;  // ended meanwhile\n"
          << "    mApplication.on" << F << ack.name << "(session);\n  }\n";
        continue;
      }
      // The session's parameters are read by index in f.params order and cast to their parameter
      // class. This relies on the session lists having been built in the same order.
      o << "    CZvFunctionMethod::tSession* s = mF.function.getSession(session);\n"
        << "    if (s == nullptr) return;  // ended meanwhile\n";
      std::string args;
      for (size_t i = 0; i < f.params.size(); ++i) {
        const SZvDescParam& p = f.params[i];
        const std::string local = "p" + std::to_string(i);
        o << "    const auto& " << local << " = *static_cast<const " << paraClass(p) << "*>(s->"
          << ack.paramList << ".getParameter(" << i << "));\n";
        // The arguments collect with a leading ", " so that they follow the session argument.
        args += ", " + received(d, f, p, local);
      }
      // An enumeration value within its range that names none, as for Start.
      for (size_t i = 0; i < f.params.size(); ++i) {
        // As with refuse, the position counts from 1, and refuseAck writes it after the sender
        // handle.
        const SZvDescParam& p = f.params[i];
        if (p.type != EZvDescType::Enum) continue;
        const std::string value = received(d, f, p, "p" + std::to_string(i));
        o << "    if (!(" << validity(d, f, p, value)
          << ")) {\n      refuseAck(mF.function, session, " << (i + 1) << ", static_cast<"
          << intType(p) << ">(" << value << "), " << p.width / 8 << ");\n      return;\n    }\n";
      }
      o << "    mApplication.on" << F << ack.name << "(session" << args << ");\n  }\n";
    }
    // AbortAck passes on the session without looking it up.
    if (f.has(OPTYPE_ABORTACK))
      o << "  void onAbortAck(const CZvDeviceInfoEvent& event) override {\n"
        << "    mApplication.on" << F << "AbortAck(event.getData().session);\n  }\n";
  }
  // Both error hooks identify the function by its ID constant from the types namespace.
  // onErrorInternal forwards the error code the function recorded.
  const std::string id = typesNamespace(d) + "::k" + F;
  o << "  void onErrorTransmissionControl(const CZvDeviceInfoEvent& event) override {\n"
    << "    mApplication.onReportNotDelivered(" << id << ", event.getData().routingAddress);\n  }\n"
    << "  void onErrorInternal(const CZvDeviceInfoEvent& event) override {\n"
    << "    mApplication.onCommandRefused(" << id
    << ", getFunction().getRecordedErrorCode(), event.getData().routingAddress);\n  }\n";
  o << "\n private:\n";
  // This must follow the same usesF decision as the initializer.
  if (usesF) o << "  " << s << "& mF;\n";
  o << "  " << app << "& mApplication;\n};\n\n";
}

// Defines the struct constructor, preceded by whatever initializeSession produces for an
// acknowledged method's CMethod.
void defineStruct(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string cls = "C" + upperFirst(d.name) + "FBlock";
  const std::string s = cls + "::" + structName(f);
  const std::string tn = typesNamespace(d) + "::k" + upperFirst(f.name);
  if (f.kind == SZvDescFunction::Method && acknowledged(f)) o << initializeSession(f, s);
  if (positional(f)) {
    o << s << "::" << structName(f) << "()\n";
    ZvPositionalCode::fblockConstructor(o, d, f);
    return;
  }
  // A ready-made property only needs its notifiable flag; its constructor arguments were already
  // written in the header.
  if (readyMade(f)) {
    // The ready-made property holds its values and starts with a complete Status.
    o << s << "::" << structName(f) << "() { function.setNotifiable("
      << (f.notifiable ? "true" : "false") << "); }\n\n";
    return;
  }
  // A single-parameter property passes its objects in the slot order status, Set, SetGet,
  // Increment, Decrement, with nullptr for each OPType it lacks. A Set-only property without steps
  // gives &statusX, &newX, nullptr, nullptr, nullptr.
  o << s << "::" << structName(f) << "()\n    : function(" << tn;
  if (f.kind == SZvDescFunction::Property && single(f)) {
    const SZvDescParam& p = f.params[0];
    // Set and SetGet share the same new object.
    const std::string set = takesSet(f) ? "&" + member("new", p) : "nullptr";
    o << ", &" << member("status", p) << ", " << (f.has(OPTYPE_SET) ? set : "nullptr") << ", "
      << (f.has(OPTYPE_SETGET) ? set : "nullptr") << ", "
      << (f.has(OPTYPE_INCREMENT) ? "&steps" : "nullptr") << ", "
      << (f.has(OPTYPE_DECREMENT) ? "&steps" : "nullptr");
  }
  // Every shape ends with the OPType mask. Properties of several parameters and methods therefore
  // pass only the ID and the mask, and register their parameters in the body.
  o << ",\n               " << opTypeMask(f, true) << ") {\n";
  if (f.kind == SZvDescFunction::Property) {
    // The parameters are added to each list in description order, one by one.
    if (!single(f)) {
      for (const SZvDescParam& p : f.params) {
        o << "  function.getStatusParams().addParameter(&" << member("status", p) << ");\n";
        if (f.has(OPTYPE_SET))
          o << "  function.getSetParams().addParameter(&" << member("new", p) << ");\n";
        if (f.has(OPTYPE_SETGET))
          o << "  function.getSetGetParams().addParameter(&" << member("new", p) << ");\n";
      }
      if (f.has(OPTYPE_INCREMENT)) o << "  function.getIncParams().addParameter(&steps);\n";
      if (f.has(OPTYPE_DECREMENT)) o << "  function.getDecParams().addParameter(&steps);\n";
    }
    o << "  function.setNotifiable(" << (f.notifiable ? "true" : "false") << ");\n";
    o << "  // Every property starts with a complete Status, so that Gets and new\n"
         "  // listeners are answered from the first moment.\n";
    // The initial values are written first; checkCacheForAutoStatus is called only after the
    // status is complete.
    for (const SZvDescParam& p : f.params) o << initialValue(p, member("status", p), "  ");
    o << "  function.checkCacheForAutoStatus();\n";
  } else if (plainStart(f)) {
    // The same start objects serve Start and StartResult, which matches passOn reading mF.start<P>
    // for both.
    for (const SZvDescParam& p : f.params) {
      if (f.has(OPTYPE_START))
        o << "  function.getStartParams().addParameter(&" << member("start", p) << ");\n";
      if (f.has(OPTYPE_STARTRESULT))
        o << "  function.getStartResultParams().addParameter(&" << member("start", p) << ");\n";
    }
    // Each result object is registered and gets its initial value.
    for (const SZvDescParam& p : f.result) {
      o << "  function.getResultParams().addParameter(&" << member("result", p) << ");\n";
      o << initialValue(p, member("result", p), "  ");
    }
  }
  o << "}\n\n";
}

// Defines the typed accessors and the setters that send the Status, the Result or an Error.
void defineMembers(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f) {
  const std::string cls = "C" + upperFirst(d.name) + "FBlock";
  const std::string F = upperFirst(f.name);
  const std::string m = memberName(f) + ".";
  if (positional(f)) {
    ZvPositionalCode::fblockMembers(o, d, f);
    return;
  }
  // A ready-made property reads and stores through its own object: set<F> checks the argument and
  // returns what update returns.
  if (readyMade(f)) {
    const SZvDescParam& p = f.params[0];
    o << valueType(d, f, p) << " " << cls << "::" << lowerFirst(f.name) << "() const { return " << m
      << "function.value(); }\n\n"
      << "bool " << cls << "::set" << F << "(" << parameterList(d, f, f.params) << ") {\n";
    checkArguments(o, d, f, f.params);
    o << "  return " << m << "function.update(" << p.name << ");\n}\n\n";
    o << "bool " << cls << "::send" << F << "Error(uint8_t code) {\n  " << m
      << "function.setErrorCode(code);\n  return " << m
      << "function.send(ZvMOSTTypes::OPTYPE_ERROR);\n}\n\n";
    return;
  }
  // The accessors convert the status objects with forSending. set<F> checks every argument, writes
  // the status, then sends OPTYPE_STATUS.
  if (f.kind == SZvDescFunction::Property) {
    if (single(f)) {
      const SZvDescParam& p = f.params[0];
      o << valueType(d, f, p) << " " << cls << "::" << lowerFirst(f.name) << "() const { return "
        << forSending(d, f, p, m + member("status", p)) << "; }\n\n";
    } else {
      for (const SZvDescParam& p : f.params)
        o << valueType(d, f, p) << " " << cls << "::" << lowerFirst(f.name) << upperFirst(p.name)
          << "() const { return " << forSending(d, f, p, m + member("status", p)) << "; }\n\n";
    }
    o << "bool " << cls << "::set" << F << "(" << parameterList(d, f, f.params) << ") {\n";
    checkArguments(o, d, f, f.params);
    assignArguments(o, f.params, m, "status");
    o << "  return " << m << "function.send(ZvMOSTTypes::OPTYPE_STATUS);\n}\n\n";
    o << "bool " << cls << "::send" << F << "Error(uint8_t code) {\n  " << m
      << "function.setErrorCode(code);\n  return " << m
      << "function.send(ZvMOSTTypes::OPTYPE_ERROR);\n}\n\n";
    return;
  }
  // sendResult follows the same steps with the result objects and OPTYPE_RESULT.
  if (plainStart(f)) {
    o << "bool " << cls << "::send" << F << "Result(" << parameterList(d, f, f.result) << ") {\n";
    checkArguments(o, d, f, f.result);
    assignArguments(o, f.result, m, "result");
    o << "  return " << m << "function.send(ZvMOSTTypes::OPTYPE_RESULT);\n}\n\n";
    o << "bool " << cls << "::send" << F << "Error(uint8_t code) {\n  " << m
      << "function.setErrorCode(code);\n  return " << m
      << "function.send(ZvMOSTTypes::OPTYPE_ERROR);\n}\n\n";
  }
  // The arguments are checked before the session lookup. A session that is gone gives false, and
  // the values are written by index into that session's resultAckParams.
  if (acknowledged(f)) {
    const std::string args = f.result.empty() ? "" : ", " + parameterList(d, f, f.result);
    o << "bool " << cls << "::send" << F << "ResultAck(uint64_t session" << args << ") {\n";
    checkArguments(o, d, f, f.result);
    o << "  CZvFunctionMethod::tSession* s = " << m << "function.getSession(session);\n"
      << "  if (s == nullptr) return false;\n";
    for (size_t i = 0; i < f.result.size(); ++i) {
      const SZvDescParam& p = f.result[i];
      o << "  auto& p" << i << " = *static_cast<" << paraClass(p)
        << "*>(s->resultAckParams.getParameter(" << i << "));\n  if (!"
        << assign(p, "p" + std::to_string(i), p.name) << ") return false;\n";
    }
    o << "  return " << m << "function.sendAck(session, ZvMOSTTypes::OPTYPE_RESULTACK);\n}\n\n";
    // The session is looked up first, so ErrorAck on an ended session returns false without
    // setting a code.
    o << "bool " << cls << "::send" << F << "ErrorAck(uint64_t session, uint8_t code) {\n"
      << "  if (" << m << "function.getSession(session) == nullptr) return false;\n  " << m
      << "function.setErrorCode(session, code);\n  return " << m
      << "function.sendAck(session, ZvMOSTTypes::OPTYPE_ERRORACK);\n}\n\n";
  }
}

// Tells whether any function passes test; fblockHeader uses it to include only the framework
// headers it needs.
bool hasKind(const SZvFBlockDescription& d, bool (*test)(const SZvDescFunction&)) {
  for (const SZvDescFunction& f : d.functions) {
    if (test(f)) return true;
  }
  return false;
}

}  // namespace

namespace ZvCodeWriter {

// Writes the header: the include guard, the framework headers the functions need, then the
// interface and the FBlock class.
std::string fblockHeader(const SZvFBlockDescription& d, const std::string& stem) {
  const std::string guard = upperGuard(stem, "FBLOCK");
  std::ostringstream o;
  o << banner(d) << "//\n// The FBlock side of " << d.name << ": I" << upperFirst(d.name)
    << "Application, what the application answers, and C" << upperFirst(d.name)
    << "FBlock,\n// the functions that carry it.\n#ifndef " << guard << "\n#define " << guard
    << "\n\n#include <cstdint>\n#include <memory>\n#include <string>\n#include <vector>\n\n"
    << "#include \"fbkit/fblock/function_handler.h\"\n";
  if (hasKind(d, [](const SZvDescFunction& f) { return f.kind == SZvDescFunction::Method; }))
    o << "#include \"fbkit/fblock/function_method_unclassified.h\"\n";
  if (hasKind(d, [](const SZvDescFunction& f) {
        return f.kind == SZvDescFunction::Property && single(f);
      }))
    o << "#include \"fbkit/fblock/function_prop_single.h\"\n";
  if (hasKind(d, readyMade)) o << "#include \"fbkit/fblock/function_prop_typed.h\"\n";
  if (hasKind(d, [](const SZvDescFunction& f) {
        return f.kind == SZvDescFunction::Property && !single(f);
      }))
    o << "#include \"fbkit/fblock/function_prop_unclassified.h\"\n";
  // Any positional function pulls in all three array and record headers.
  if (hasKind(d, positional))
    o << "#include \"fbkit/fblock/function_prop_array.h\"\n"
         "#include \"fbkit/fblock/function_prop_array_of_record.h\"\n"
         "#include \"fbkit/fblock/function_prop_record.h\"\n";
  // <stem>_types.h supplies the kFBlockID and function ID constants. Forward declarations are
  // enough because the header uses CZvDeviceBase and CZvMOSTAdapter only by reference.
  o << "#include \"fbkit/params/parameters.h\"\n#include \"" << stem
    << "_types.h\"\n\nclass CZvDeviceBase;\nclass CZvMOSTAdapter;\n\n";
  declareInterface(o, d);
  declareFBlock(o, d);
  o << "\n#endif  // " << guard << "\n";
  return o.str();
}

// Writes the source in dependency order. The anonymous namespace comes first, with the helpers,
// the refuse functions and the handlers that call them. Then come the struct constructors, the
// FBlock constructor, addTo and the typed members.
std::string fblockSource(const SZvFBlockDescription& d, const std::string& stem) {
  const std::string cls = "C" + upperFirst(d.name) + "FBlock";
  const std::string app = "I" + upperFirst(d.name) + "Application";
  std::ostringstream o;
  o << banner(d) << "#include \"" << stem << "_fblock.h\"\n\n#include <algorithm>\n\n"
    << "#include \"fbkit/client/most_protocol.h\"\n#include "
       "\"fbkit/fblock/device_base.h\"\n\nnamespace {\n\n"
    << helpers(d);
  for (const SZvDescFunction& f : d.functions) {
    if (positional(f)) ZvPositionalCode::fblockHelpers(o, d, f);
  }
  // refuse is written only when usesEnumInCommands finds an enum. Its error info for position 3
  // and a 2-byte value 0x0102 is the bytes 03 01 02.
  if (usesEnumInCommands(d)) {
    o << "// Error 0x06 for a value within the range that names no enumeration value:\n"
         "// the position of the parameter, then its value.\n"
         "void refuse(CZvFunctionBase& function, uint32_t position, uint32_t value, uint32_t "
         "bytes) {\n"
         "  CZvByteStream info;\n"
         "  // Positions beyond one byte cannot be told; 0 says \"unknown\".\n"
         "  info.writeU8(position < 0xFF ? static_cast<uint8_t>(position) : 0);\n"
         "  for (uint32_t i = bytes; i > 0; --i) info.writeU8(static_cast<uint8_t>(value >> (8 * "
         "(i - 1))));\n"
         "  function.setErrorCode(ZvMOSTTypes::ERROR_PARAMETER_WRONG);\n  "
         "function.setErrorInfo(info);\n"
         "  function.send(ZvMOSTTypes::OPTYPE_ERROR);\n}\n\n";
  }
  // refuseAck is written only when an acknowledged method's parameters hold an enum.
  if (usesEnumInAcknowledged(d)) {
    o << "// ErrorAck 0x06 to the session for a value within the range that names no\n"
         "// enumeration value: the position of the parameter after the sender handle,\n"
         "// then its value.\n"
         "void refuseAck(CZvFunctionMethod& function, uint64_t session, uint8_t position, "
         "uint32_t value, uint32_t bytes) {\n"
         "  CZvByteStream info;\n  info.writeU8(position);\n"
         "  for (uint32_t i = bytes; i > 0; --i) info.writeU8(static_cast<uint8_t>(value >> (8 * "
         "(i - 1))));\n"
         "  function.setErrorCode(session, ZvMOSTTypes::ERROR_PARAMETER_WRONG);\n"
         "  function.setErrorInfo(session, info);\n"
         "  function.sendAck(session, ZvMOSTTypes::OPTYPE_ERRORACK);\n}\n\n";
  }
  for (const SZvDescFunction& f : d.functions) {
    defineHandler(o, d, f);
  }
  o << "}  // namespace\n\n";
  for (const SZvDescFunction& f : d.functions) {
    defineStruct(o, d, f);
  }
  // The constructor builds one handler per function, in description order, using the C<F>Handler
  // names that defineHandler wrote.
  o << cls << "::" << cls << "(CZvMOSTAdapter& adapter, " << app << "& application) {\n";
  for (const SZvDescFunction& f : d.functions) {
    o << "  mHandlers.emplace_back(new C" << upperFirst(f.name) << "Handler(" << memberName(f)
      << ", application, adapter));\n";
  }
  o << "}\n\n"
    << cls << "::~" << cls << "() = default;\n\nvoid " << cls
    << "::addTo(CZvDeviceBase& device) {\n";
  // addTo registers each function object with the device; the handlers were already built in the
  // constructor.
  for (const SZvDescFunction& f : d.functions) {
    o << "  device.addFunction(&" << memberName(f) << ".function);\n";
  }
  o << "}\n\n";
  for (const SZvDescFunction& f : d.functions) {
    defineMembers(o, d, f);
  }
  // Removes the blank lines left after the last member definition.
  return withoutTrailingBlankLines(o.str());
}

}  // namespace ZvCodeWriter
