// Umbrella header of libfbkit: include this to use the whole library (the
// FBlock side, the controller side, parameters, collections and wrappers).
// Left out are the library's own codecs and trace macros, which no
// application needs. Test support is fbkit/client/testing/ (library
// fbkit_testing).
#ifndef FBKIT_FBKIT_H
#define FBKIT_FBKIT_H

// The MOST message model and the DSYSMOSTServer interface.
#include "fbkit/client/dsysmost_client_base.h"
#include "fbkit/client/dsysmost_dummy_impl.h"
#include "fbkit/client/dsysmost_events.h"
#include "fbkit/client/dsysmost_notification.h"
#include "fbkit/client/dsysmost_proxy.h"
#include "fbkit/client/dsysmost_request.h"
#include "fbkit/client/dsysmost_response.h"
#include "fbkit/client/dsysmost_server_types.h"
#include "fbkit/client/dsysmost_stub.h"
#include "fbkit/client/dsysmost_type_trace.h"
#include "fbkit/client/dsysmost_types.h"
#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/fblock_info_ids.h"
#include "fbkit/client/fkt_ids_codec.h"
#include "fbkit/client/most_header.h"
#include "fbkit/client/most_message.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/most_trace_message.h"
#include "fbkit/client/most_types.h"

// The MOST client, configuration, registry records, implicit filter, profiler.
#include "fbkit/client/implicit_filter.h"
#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_client_port.h"
#include "fbkit/client/most_config.h"
#include "fbkit/client/most_config_manager.h"
#include "fbkit/client/most_config_records.h"
#include "fbkit/controller/most_error_handler.h"
#include "fbkit/client/most_message_view.h"
#include "fbkit/client/performance_info.h"
#include "fbkit/client/registry_records.h"
#include "fbkit/client/thread_affinity.h"

// Parameters: typed MOST values and their containers.
#include "fbkit/params/para_bit_field.h"
#include "fbkit/params/para_bool.h"
#include "fbkit/params/para_bool_field.h"
#include "fbkit/params/para_classified_stream.h"
#include "fbkit/params/para_most_data.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_number_info.h"
#include "fbkit/params/para_number_typed.h"
#include "fbkit/params/para_stream.h"
#include "fbkit/params/para_string.h"
#include "fbkit/params/parameter_base.h"
#include "fbkit/params/parameter_container.h"
#include "fbkit/params/parameters.h"

// The FBlock side: device admin, devices, functions, properties, methods and handlers.
#include "fbkit/fblock/collection_registry.h"
#include "fbkit/fblock/device_admin.h"
#include "fbkit/fblock/device_base.h"
#include "fbkit/fblock/device_impl_base.h"
#include "fbkit/fblock/device_info_data.h"
#include "fbkit/fblock/function_base.h"
#include "fbkit/fblock/function_fblock_info.h"
#include "fbkit/fblock/function_handler.h"
#include "fbkit/fblock/function_method.h"
#include "fbkit/fblock/function_method_trigger.h"
#include "fbkit/fblock/function_method_unclassified.h"
#include "fbkit/fblock/function_prop_array.h"
#include "fbkit/fblock/function_prop_array_of_record.h"
#include "fbkit/fblock/function_prop_positional.h"
#include "fbkit/fblock/function_prop_record.h"
#include "fbkit/fblock/function_prop_single.h"
#include "fbkit/fblock/function_prop_typed.h"
#include "fbkit/fblock/function_prop_unclassified.h"
#include "fbkit/fblock/function_property.h"
#include "fbkit/fblock/most_base_classes.h"

// The controller side: logical devices, shadows of remote functions, handlers.
#include "fbkit/controller/log_dev_admin.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_dev_info_data.h"
#include "fbkit/controller/log_dev_info_event.h"
#include "fbkit/controller/log_dev_timer_handling.h"
#include "fbkit/controller/log_func_base.h"
#include "fbkit/controller/log_func_creators.h"
#include "fbkit/controller/log_func_handler.h"
#include "fbkit/controller/log_func_method.h"
#include "fbkit/controller/log_func_prop_arrays.h"
#include "fbkit/controller/log_func_prop_positional.h"
#include "fbkit/controller/log_func_prop_typed.h"
#include "fbkit/controller/log_func_property.h"
#include "fbkit/controller/log_func_standard.h"

// Collections of both sides: dynamic arrays, maps, mother arrays, windows, data channels.
#include "fbkit/collections/collection_method.h"
#include "fbkit/collections/dyn_array_record.h"
#include "fbkit/collections/dyn_array_tags.h"
#include "fbkit/collections/function_array_window.h"
#include "fbkit/collections/function_data_channel.h"
#include "fbkit/collections/function_data_channel_list.h"
#include "fbkit/collections/function_dyn_array_methods.h"
#include "fbkit/collections/function_long_array_info.h"
#include "fbkit/collections/function_map_methods.h"
#include "fbkit/collections/function_map_property.h"
#include "fbkit/collections/function_map_record.h"
#include "fbkit/collections/function_prop_mother_array_map.h"
#include "fbkit/collections/function_prop_mother_array.h"
#include "fbkit/collections/function_prop_mother_array_provider.h"
#include "fbkit/collections/function_prop_dyn_array.h"
#include "fbkit/collections/log_func_array_window_methods.h"
#include "fbkit/collections/log_func_collection_method.h"
#include "fbkit/collections/log_func_data_channel.h"
#include "fbkit/collections/log_func_data_channel_list.h"
#include "fbkit/collections/log_func_dyn_array_methods.h"
#include "fbkit/collections/log_func_long_array_info.h"
#include "fbkit/collections/log_func_map_methods.h"
#include "fbkit/collections/log_func_prop_array_window.h"
#include "fbkit/collections/log_func_prop_dyn_array.h"
#include "fbkit/collections/log_func_prop_map.h"
#include "fbkit/collections/log_func_prop_mother_array.h"
#include "fbkit/collections/mother_array_data_provider.h"
#include "fbkit/collections/mother_array_event.h"

// Wrappers: a device offering a remote FBlock's functions.
#include "fbkit/wrapper/device_wrapper.h"
#include "fbkit/wrapper/function_transmission.h"
#include "fbkit/wrapper/log_dev_wrapper.h"
#include "fbkit/wrapper/wrapped_function_ids.h"

// Retry and time-out supervision shared by both sides.
#include "fbkit/timers/device_method_timer_handling.h"
#include "fbkit/timers/device_timer_handling.h"
#include "fbkit/timers/most_timer_handling.h"
#include "fbkit/timers/supervision.h"

namespace zv_fbkit {
// Version of the library as "major.minor.patch".
ZV_FBKIT_API const char* libraryVersion();
}  // namespace zv_fbkit

#endif  // FBKIT_FBKIT_H
