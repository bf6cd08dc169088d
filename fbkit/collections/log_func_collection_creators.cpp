// Enters the collection method shadows in the logical device's table of
// functions made on demand, while the library loads.
#include "fbkit/client/most_config_manager.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/log_func_array_window_methods.h"
#include "fbkit/collections/log_func_data_channel.h"
#include "fbkit/collections/log_func_data_channel_list.h"
#include "fbkit/collections/log_func_dyn_array_methods.h"
#include "fbkit/collections/log_func_long_array_info.h"
#include "fbkit/collections/log_func_map_methods.h"
#include "fbkit/controller/log_func_creators.h"

namespace {

// The calling thread's default controller method configuration, as a copy.
CZvLogFuncBaseConfig defaultMethodConfig() {
  CZvMOSTConfigManager* manager = CZvMOSTConfigManager::getCurrent();
  // The record is borrowed from the manager and must be handed back with releaseConfig.
  const CZvLogFuncBaseConfig* record = manager->getDefaultMethodConfig(true);
  // The copy is taken before releaseConfig, so the returned config no longer depends on the record
  // once it is handed back.
  CZvLogFuncBaseConfig copy(*record);
  manager->releaseConfig(record);
  return copy;
}

// A creator in the form ZvLogFuncCreators::add takes: each call builds a new method shadow on the
// heap from a fresh copy of the default method config.
template <typename Method>
CZvLogFuncBase* make() {
  return new Method(defaultMethodConfig());
}

// The calling thread's default controller property configuration, as a copy.
CZvLogFuncBaseConfig defaultPropertyConfig() {
  CZvMOSTConfigManager* manager = CZvMOSTConfigManager::getCurrent();
  const CZvLogFuncBaseConfig* record = manager->getDefaultPropertyConfig();
  CZvLogFuncBaseConfig copy(*record);
  manager->releaseConfig(record);
  return copy;
}

// Same as make, but from the default property config; LongArrayInfo and DataChannelList are the
// two shadows built with it.
template <typename Property>
CZvLogFuncBase* makeProperty() {
  return new Property(defaultPropertyConfig());
}

// Initializing this namespace-scope constant runs the registrations while the library loads; its
// value is never read. The && chain stops at the first add that returns false, so every entry
// after it is left unregistered.
[[maybe_unused]] const bool kRegistered =
    ZvLogFuncCreators::add(ZvDynArray::kFktIDDynArrayIns, &make<CZvLogFuncDynArrayIns>) &&
    ZvLogFuncCreators::add(ZvDynArray::kFktIDDynArrayDel, &make<CZvLogFuncDynArrayDel>) &&
    ZvLogFuncCreators::add(CZvLogFuncMapIns::kFunctionID, &make<CZvLogFuncMapIns>) &&
    ZvLogFuncCreators::add(CZvLogFuncMapDel::kFunctionID, &make<CZvLogFuncMapDel>) &&
    ZvLogFuncCreators::add(ZvArrayWindow::kFktIDCreate, &make<CZvLogFuncCreateArrayWindow>) &&
    ZvLogFuncCreators::add(ZvArrayWindow::kFktIDDestroy, &make<CZvLogFuncDestroyArrayWindow>) &&
    ZvLogFuncCreators::add(ZvArrayWindow::kFktIDMove, &make<CZvLogFuncMoveArrayWindow>) &&
    ZvLogFuncCreators::add(ZvArrayWindow::kFktIDSearch, &make<CZvLogFuncSearchArrayWindow>) &&
    ZvLogFuncCreators::add(ZvLongArrayInfo::kFktID, &makeProperty<CZvLogFuncLongArrayInfo>) &&
    ZvLogFuncCreators::add(ZvDataChannel::kFktIDCreateDataChannel,
                           &make<CZvLogFuncCreateDataChannel>) &&
    ZvLogFuncCreators::add(ZvDataChannel::kFktIDRemoveDataChannel,
                           &make<CZvLogFuncRemoveDataChannel>) &&
    ZvLogFuncCreators::add(ZvDataChannel::kFktIDDataChannelList,
                           &makeProperty<CZvLogFuncDataChannelList>);

}  // namespace
