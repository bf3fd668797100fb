// Number text: every coordinate of a saved project passes through
// numberToString. The baseline is std::to_chars' shortest form alone, the
// digit search our function builds on, so the ratio shows the cost of the
// ECMAScript layout on top.
//
// ASCII XML output: the hands file and others are written as ASCII. The
// baseline is pugixml's own raw output of the same tree, so the ratio shows
// the cost of the character-reference pass.
#include "platform/codec/NumberText.h"
#include "platform/codec/Xml.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <sstream>
#include <vector>

namespace {

std::vector<double> sampleNumbers()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-2000.0, 2000.0);
    std::vector<double> v;
    for (int i = 0; i < 4096; ++i)
        v.push_back(i % 3 == 0 ? static_cast<double>(static_cast<int>(coord(rng))) : coord(rng));
    return v;
}

void numberText_ours(benchmark::State& state)
{
    std::vector<double> v = sampleNumbers();
    for (auto _ : state)
        for (double d : v)
            benchmark::DoNotOptimize(pv::numberToString(d));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(v.size()));
}

void numberText_baseline(benchmark::State& state)
{
    std::vector<double> v = sampleNumbers();
    for (auto _ : state)
        for (double d : v) {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, d);
            benchmark::DoNotOptimize(std::string(buf, r.ptr));
        }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(v.size()));
}

void buildDoc(pugi::xml_document& doc)
{
    pugi::xml_node root = doc.append_child("hands");
    for (int i = 0; i < 2000; ++i) {
        pugi::xml_node h = root.append_child("customHand");
        h.append_attribute("name") = ("Hand " + std::to_string(i) + " caf\xC3\xA9").c_str();
        h.append_attribute("x") = "12.5";
        h.append_attribute("y") = "-3";
    }
}

void asciiXml_ours(benchmark::State& state)
{
    pugi::xml_document doc;
    buildDoc(doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(pv::Xml::toString(doc, {.indent = false, .ascii = true}));
}

void asciiXml_baseline(benchmark::State& state)
{
    pugi::xml_document doc;
    buildDoc(doc);
    for (auto _ : state) {
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        benchmark::DoNotOptimize(out.str());
    }
}

} // namespace

BENCHMARK(numberText_ours)->Name("number_text_4096/ours");
BENCHMARK(numberText_baseline)->Name("number_text_4096/baseline");
BENCHMARK(asciiXml_ours)->Name("ascii_xml_2000_elements/ours");
BENCHMARK(asciiXml_baseline)->Name("ascii_xml_2000_elements/baseline");
BENCHMARK_MAIN();
