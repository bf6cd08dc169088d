// fbkit-gen's work for a description of 100 functions (60 properties of
// every parameter type, records and arrays of records among them, 40
// methods of both kinds): reading and
// checking the description, then writing every generated file in memory.
// What a build waits for when the description changed, without the disk.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/fbkit_gen/code_writer.h"
#include "tools/fbkit_gen/fblock_description.h"

namespace {

std::string hundredFunctions() {
  static const char* const kProperties[] = {
      "<number name=\"value\" type=\"int16\" min=\"-100\" max=\"100\" unit=\"mm\"/>",
      "<boolean name=\"on\"/>",
      "<enum name=\"mode\"><value name=\"Off\" value=\"0\"/><value name=\"On\" "
      "value=\"1\"/></enum>",
      "<bitfield name=\"flags\" bits=\"12\"><bit name=\"First\" position=\"0\"/></bitfield>",
      "<string name=\"text\" maxlength=\"32\"/>",
      "<stream name=\"bytes\" maxlength=\"64\"/>",
  };
  std::string text = "<?xml version=\"1.0\"?>\n<fblock name=\"Hundred\" id=\"0x70\">\n";
  const std::string fields =
      "<number name=\"value\" type=\"uint16\" min=\"1\" max=\"900\"/>"
      "<string name=\"text\" maxlength=\"16\"/></record>";
  // Each record is a struct of its own, so each has a name of its own.
  const auto record = [&fields](int i) {
    return "<record name=\"entry" + std::to_string(i) + "\">" + fields;
  };
  for (int i = 0; i < 60; ++i) {
    text += "  <property name=\"P" + std::to_string(i) + "\" fktid=\"" + std::to_string(0x100 + i) +
            "\" optypes=\"Set Get\" notifiable=\"true\">";
    if (i % 10 == 8) {
      text += record(i);
    } else if (i % 10 == 9) {
      text += "<array name=\"entries\" maxcount=\"16\">" + record(i) + "</array>";
    } else {
      text += std::string(kProperties[i % 6]) +
              "<number name=\"extra\" type=\"uint32\" max=\"100000\"/>";
    }
    text += "</property>\n";
  }
  for (int i = 0; i < 40; ++i) {
    const char* opTypes = i % 2 == 0 ? "StartResult Abort" : "StartResultAck AbortAck";
    text += "  <method name=\"M" + std::to_string(i) + "\" fktid=\"" + std::to_string(0x400 + i) +
            "\" optypes=\"" + opTypes +
            "\"><start><number name=\"a\" min=\"1\" max=\"9\"/><string name=\"b\" "
            "maxlength=\"8\"/></start>"
            "<result><boolean name=\"done\"/></result></method>\n";
  }
  return text + "</fblock>\n";
}

void BM_Generate100Functions(benchmark::State& state) {
  const std::string text = hundredFunctions();
  size_t bytes = 0;
  for (auto _ : state) {
    SZvFBlockDescription d;
    SZvDescError error;
    if (!ZvReadFBlockDescription(text, "hundred.xml", d, error) || d.functions.size() != 100) {
      state.SkipWithError(error.text().c_str());
      break;
    }
    bytes = ZvCodeWriter::typesHeader(d, "hundred").size() +
            ZvCodeWriter::fblockHeader(d, "hundred").size() +
            ZvCodeWriter::fblockSource(d, "hundred").size() +
            ZvCodeWriter::proxyHeader(d, "hundred").size() +
            ZvCodeWriter::proxySource(d, "hundred").size() +
            ZvCodeWriter::skeletonSource(d, "hundred").size() +
            ZvCodeWriter::descriptionHeader(d, "hundred").size() +
            ZvCodeWriter::descriptionSource(d, "hundred", text).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["generated_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_Generate100Functions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
