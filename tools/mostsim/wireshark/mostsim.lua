-- Wireshark dissector for the captures of `mostsim --monitor --pcap FILE`:
-- one routed MOST message per packet, link type USER0 (147). The record
-- (tools/mostsim/capture_record.h) is big-endian:
--   version(1) direction(1) transmission info(4, signed) client(4)
--   source(2) target(2) FBlock ID(1) instance ID(1) FktID(2) OPType(1)
--   reserved(1) payload length(4) payload
-- Shows the header fields and decodes what the MOST protocol itself
-- defines: OPType names, error codes with their info, sender handles, and
-- the FBlock-wide functions FktIDs, Notification, NotificationCheck,
-- Version and FBlockInfo.
--
-- Install: copied into Wireshark's plugin folder by the tools package, or
-- run with `tshark -X lua_script:mostsim.lua -r capture.pcapng`.

local most = Proto("mostsim", "MOST message (mostsim capture)")

local directions = { [0] = "TX", [1] = "RX", [2] = "TX FAILED" }
local transmission_infos = {
  [0] = "None", [1] = "Broadcast", [2] = "Groupcast", [4] = "Aborted", [5] = "Busy",
  [6] = "NoAck", [7] = "NoReceiver", [8] = "Flushed", [9] = "Timeout",
  [19] = "SegmentFirst", [20] = "SegmentMiddle", [21] = "SegmentLast",
}
local functions = {
  [0x000] = "FktIDs", [0x001] = "Notification", [0x002] = "NotificationCheck",
  [0x010] = "Version", [0x011] = "FBlockInfo",
}
-- OPTypes 0-2 and 12 name a property's or a method's operation; which one
-- only a description knows, except for the FBlock-wide functions (all
-- properties).
local optypes = {
  [0] = "Set/Start", [1] = "Get/Abort", [2] = "SetGet/StartResult", [3] = "Increment",
  [4] = "Decrement", [5] = "GetInterface", [6] = "StartResultAck", [7] = "AbortAck",
  [8] = "StartAck", [9] = "ErrorAck", [10] = "ProcessingAck", [11] = "Processing",
  [12] = "Status/Result", [13] = "ResultAck", [14] = "Interface", [15] = "Error",
}
local property_optypes = { [0] = "Set", [1] = "Get", [2] = "SetGet", [12] = "Status" }
local errors = {
  [0x03] = "FktIDNotAvailable", [0x04] = "OPTypeNotAvailable", [0x05] = "InvalidLength",
  [0x06] = "ParameterWrong", [0x07] = "ParameterNotAvailable", [0x08] = "NoFunctionGiven",
  [0x0C] = "Segmentation", [0x20] = "FunctionSpecific", [0x40] = "Busy",
  [0x41] = "NotAvailable", [0x42] = "Processing", [0x43] = "MethodAborted",
  [0x80] = "InvalidSession", [0x81] = "SessionPending", [0xF0] = "LocalTransmissionFailure",
}
local notification_controls = {
  [0] = "SetAll", [1] = "SetFunctions", [2] = "ClearAll", [3] = "ClearFunctions",
}
local fblockinfo_ids = {
  [0xF000] = "AllStrings", [0xF001] = "FBlockName", [0xF002] = "SupplierVersion",
  [0xF003] = "FBlockVersion", [0xF004] = "MOSTVersion", [0xF005] = "SystemIntegrator",
  [0xF006] = "FBlockType",
}
local fblockinfo_strings = {
  "FBlock name", "Supplier version", "FBlock version", "MOST version", "System integrator",
  "FBlock type",
}

local f = most.fields
f.version = ProtoField.uint8("mostsim.version", "Record version")
f.direction = ProtoField.uint8("mostsim.direction", "Direction", base.DEC, directions)
f.ti = ProtoField.int32("mostsim.ti", "Transmission info", base.DEC, transmission_infos)
f.client = ProtoField.uint32("mostsim.client", "Client")
f.source = ProtoField.uint16("mostsim.source", "Source", base.HEX)
f.target = ProtoField.uint16("mostsim.target", "Target", base.HEX)
f.fblock = ProtoField.uint8("mostsim.fblock", "FBlock ID", base.HEX)
f.inst = ProtoField.uint8("mostsim.inst", "Instance ID", base.HEX)
f.fktid = ProtoField.uint16("mostsim.fktid", "FktID", base.HEX, functions)
f.optype = ProtoField.uint8("mostsim.optype", "OPType", base.DEC, optypes)
f.optype_name = ProtoField.string("mostsim.optype_name", "OPType name")
f.length = ProtoField.uint32("mostsim.length", "Length")
f.payload = ProtoField.bytes("mostsim.payload", "Payload", base.SPACE)
f.sender_handle = ProtoField.uint16("mostsim.sender_handle", "Sender handle", base.HEX)
f.error_code = ProtoField.uint8("mostsim.error.code", "Error code", base.HEX, errors)
f.error_optype = ProtoField.uint8("mostsim.error.optype", "Refused OPType", base.DEC, optypes)
f.error_parameter = ProtoField.uint8("mostsim.error.parameter", "Parameter position")
f.error_info = ProtoField.bytes("mostsim.error.info", "Error info", base.SPACE)
f.error_functions = ProtoField.uint16("mostsim.error.function", "Refused FktID", base.HEX)
f.fktids = ProtoField.uint16("mostsim.fktids.id", "Function", base.HEX, functions)
f.fktids_list = ProtoField.string("mostsim.fktids.list", "Functions")
f.control = ProtoField.uint8("mostsim.notification.control", "Control", base.DEC,
                             notification_controls)
f.device = ProtoField.uint16("mostsim.device", "Device", base.HEX)
f.listed_function = ProtoField.uint16("mostsim.function", "Function", base.HEX, functions)
f.version_string = ProtoField.string("mostsim.version_string", "Version")
f.info_id = ProtoField.uint16("mostsim.fblockinfo.id", "FBlockInfo ID", base.HEX, fblockinfo_ids)
f.info_string = ProtoField.string("mostsim.fblockinfo.string", "Description")
f.maturity = ProtoField.uint8("mostsim.fblockinfo.maturity", "Function maturity")

local ef_malformed = ProtoExpert.new("mostsim.malformed", "Payload does not fit the function",
                                     expert.group.MALFORMED, expert.severity.WARN)
most.experts = { ef_malformed }

local HEADER = 24

-- The FktIDs boundary list (as the framework's one decoder reads it):
-- groups of three bytes give boundaries a and b; the IDs from the start (0
-- at first) up to a - 1 are present and b is the next start. A last group
-- of one or two bytes still gives its a (missing bytes count as 0); a b no
-- later group closes names nothing; a boundary that goes back ends the
-- list, so a hostile list names at most 4096 IDs.
local function fktids_list(tvb)
  local ids = {}
  local n = tvb:len()
  local start = 0
  local pos = 0
  while pos < n do
    local b0 = tvb(pos, 1):uint()
    local b1 = (pos + 1 < n) and tvb(pos + 1, 1):uint() or 0
    local b2 = (pos + 2 < n) and tvb(pos + 2, 1):uint() or 0
    local absent = b0 * 16 + math.floor(b1 / 16)
    local present = (b1 % 16) * 256 + b2
    if absent < start then break end
    for id = start, absent - 1 do ids[#ids + 1] = id end
    if pos + 2 >= n or present < absent then break end
    start = present
    pos = pos + 3
  end
  return ids
end

local function list_text(ids)
  local parts = {}
  local i = 1
  while i <= #ids do
    local last = i
    while last < #ids and ids[last + 1] == ids[last] + 1 do last = last + 1 end
    if last > i then
      parts[#parts + 1] = string.format("%03X-%03X", ids[i], ids[last])
    else
      parts[#parts + 1] = string.format("%03X", ids[i])
    end
    i = last + 1
  end
  return table.concat(parts, ",")
end

-- A MOST string (encoding byte, text, terminator): its text and length.
local function most_string(tvb, pos)
  local n = tvb:len()
  if pos >= n then return nil end
  local encoding = tvb(pos, 1):uint()
  local unit = (encoding == 0) and 2 or 1
  local at = pos + 1
  while at + unit <= n do
    if tvb(at, unit):uint() == 0 then
      local text = ""
      if at > pos + 1 then
        if encoding == 0 then
          text = tvb(pos + 1, at - pos - 1):ustring()
        else
          text = tvb(pos + 1, at - pos - 1):string()
        end
      end
      return text, at + unit - pos
    end
    at = at + unit
  end
  return nil
end

local function decode_error(tvb, tree, fkt, pinfo)
  if tvb:len() < 1 then
    tree:add_proto_expert_info(ef_malformed)
    return "Error (no code)"
  end
  local code = tvb(0, 1):uint()
  tree:add(f.error_code, tvb(0, 1))
  local rest = tvb:len() - 1
  if code == 0x04 and rest >= 1 then
    tree:add(f.error_optype, tvb(1, 1))
  elseif (code == 0x06 or code == 0x07) and rest >= 1 then
    tree:add(f.error_parameter, tvb(1, 1))
  elseif code == 0x20 and fkt == 0x001 and rest >= 1 and tvb(1, 1):uint() == 0x10 then
    local pos = 2
    while pos + 2 <= tvb:len() do
      tree:add(f.error_functions, tvb(pos, 2))
      pos = pos + 2
    end
  end
  if rest > 0 then tree:add(f.error_info, tvb(1, rest)) end
  return string.format("%s (0x%02X)", errors[code] or "Unknown", code)
end

local function decode_standard(tvb, tree, fkt, op)
  local n = tvb:len()
  if fkt == 0x000 and op == 12 then
    local ids = fktids_list(tvb)
    for _, id in ipairs(ids) do tree:add(f.fktids, id) end
    tree:add(f.fktids_list, list_text(ids))
    return list_text(ids)
  elseif fkt == 0x001 and op == 0 then
    if n < 3 then return nil, true end
    tree:add(f.control, tvb(0, 1))
    tree:add(f.device, tvb(1, 2))
    local pos = 3
    while pos + 2 <= n do
      tree:add(f.listed_function, tvb(pos, 2))
      pos = pos + 2
    end
    return notification_controls[tvb(0, 1):uint()], pos ~= n
  elseif fkt == 0x001 and op == 1 then
    if n ~= 2 then return nil, true end
    tree:add(f.listed_function, tvb(0, 2))
  elseif fkt == 0x002 and (op == 1 or op == 12) then
    if n < 2 then return nil, true end
    tree:add(f.device, tvb(0, 2))
    local pos = 2
    while op == 12 and pos + 2 <= n do
      tree:add(f.listed_function, tvb(pos, 2))
      pos = pos + 2
    end
    return nil, pos ~= n
  elseif fkt == 0x010 and op == 12 then
    if n ~= 3 then return nil, true end
    local text = string.format("%d.%d.%d", tvb(0, 1):uint(), tvb(1, 1):uint(), tvb(2, 1):uint())
    tree:add(f.version_string, tvb(0, 3), text)
    return text
  elseif fkt == 0x011 and (op == 1 or op == 12) then
    if n < 2 then return nil, true end
    local id = tvb(0, 2):uint()
    tree:add(f.info_id, tvb(0, 2))
    if op == 1 then return fblockinfo_ids[id], n ~= 2 end
    local pos = 2
    if id >= 0xF000 and id <= 0xF006 then
      local first, last = id - 0xF000, id - 0xF000
      if id == 0xF000 then first, last = 1, 6 end
      for k = first, last do
        local text, used = most_string(tvb, pos)
        if text == nil then return nil, true end
        tree:add(f.info_string, tvb(pos, used), text):prepend_text(fblockinfo_strings[k] .. ": ")
        pos = pos + used
      end
      return fblockinfo_ids[id], pos ~= n
    end
    if n ~= 3 then return nil, true end
    tree:add(f.maturity, tvb(2, 1))
  end
  return nil
end

function most.dissector(tvb, pinfo, root)
  if tvb:len() < HEADER then return 0 end
  pinfo.cols.protocol = "MOST"
  pinfo.cols.src = string.format("%04X", tvb(10, 2):uint())
  pinfo.cols.dst = string.format("%04X", tvb(12, 2):uint())
  local length = tvb(20, 4):uint()
  local tree = root:add(most, tvb(0, math.min(tvb:len(), HEADER + length)))
  tree:add(f.version, tvb(0, 1))
  tree:add(f.direction, tvb(1, 1))
  tree:add(f.ti, tvb(2, 4))
  tree:add(f.client, tvb(6, 4))
  tree:add(f.source, tvb(10, 2))
  tree:add(f.target, tvb(12, 2))
  tree:add(f.fblock, tvb(14, 1))
  tree:add(f.inst, tvb(15, 1))
  tree:add(f.fktid, tvb(16, 2))
  tree:add(f.optype, tvb(18, 1))
  tree:add(f.length, tvb(20, 4))
  local fkt = tvb(16, 2):uint()
  local op = tvb(18, 1):uint()
  local standard = functions[fkt] ~= nil
  local op_name = (standard and property_optypes[op]) or optypes[op] or "Invalid"
  tree:add(f.optype_name, tvb(18, 1), op_name)
  local available = tvb:len() - HEADER
  if length > available then
    tree:add_proto_expert_info(ef_malformed, "Payload shorter than its length")
    length = available
  end
  local summary = nil
  local malformed = false
  if length > 0 then
    local payload = tvb(HEADER, length):tvb()
    tree:add(f.payload, tvb(HEADER, length))
    local rest = payload
    local ack = op == 6 or op == 7 or op == 8 or op == 9 or op == 10 or op == 13
    if ack then
      if length >= 2 then
        tree:add(f.sender_handle, tvb(HEADER, 2))
        rest = (length > 2) and tvb(HEADER + 2, length - 2):tvb() or nil
      else
        malformed = true
        rest = nil
      end
    end
    if op == 15 or op == 9 then
      if rest ~= nil then
        summary = decode_error(rest, tree, fkt, pinfo)
      else
        malformed = true
      end
    elseif standard and rest ~= nil then
      local bad
      summary, bad = decode_standard(rest, tree, fkt, op)
      malformed = malformed or bad == true
    end
  elseif op == 15 or op == 9 then
    malformed = true
  end
  if malformed then tree:add_proto_expert_info(ef_malformed) end
  local direction = directions[tvb(1, 1):uint()] or "?"
  local info = string.format("%s %02X.%02X %s %s", direction, tvb(14, 1):uint(), tvb(15, 1):uint(),
                             functions[fkt] or string.format("%03X", fkt), op_name)
  if summary ~= nil then info = info .. " " .. summary end
  pinfo.cols.info = info
  return tvb:len()
end

local encap = (wtap_encaps ~= nil and wtap_encaps.USER0) or wtap.USER0
DissectorTable.get("wtap_encap"):add(encap, most)
