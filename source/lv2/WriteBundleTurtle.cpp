// Writes the Turtle files of the LV2 bundle (manifest.ttl, lowkraft.ttl, presets.ttl and, with a
// UI module, lowkraft_ui.ttl) from the processor's parameter table and the factory preset table,
// at build time, so that the plug-ins' names, ranges, defaults and presets are the processor's own.
//   lowkraft-lv2-turtle BUNDLE_DIR BINARY_FILE VERSION [UI_BINARY_FILE]
#include "Lv2Ports.h"

#include "presets/FactoryPresetValues.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

namespace
{
using ParameterTable::Kind;
using ParameterTable::Parameter;

const char* const prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                             "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
                             "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                             "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

/** Room in the port to the UI for a long run's display samples, in messages, and its levels. */
constexpr std::uint32_t minimumToUiBytes = 65536;

// One plug-in of the bundle. The two differ in URI, name and audio ports, while their control
// ports are identical.
struct Variant
{
    const char* uri;
    const char* name;
    int numChannels;
};

// The URIs and channel counts must agree with the descriptors in the plug-in binary, since a host
// matches the two by URI.
constexpr Variant variants[]{ { Lv2Ports::stereoUri, "Lowkraft", 2 }, { Lv2Ports::monoUri, "Lowkraft Mono", 1 } };

/** A number with as many decimals as the port's step needs (the steps are powers of ten). */
std::string number (float value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof text, "%.*f", decimals, static_cast<double> (value));
    // A small negative value such as -0.04 prints as "-0.0" at one decimal; the sign is dropped
    // there. The program never changes the locale, so the decimal separator is a point.
    return std::string (text) == "-0.0" ? "0.0" : text;
}

int decimalsOf (const Parameter& parameter)
{
    // The step is measured in port units, because that is what gets printed. An amount with a step
    // of 0.01 moves by 1 percent and gets the minimum of one decimal, while a step of 0.01 on a
    // port without scaling gets two. The 1.0e-4 keeps a logarithm that rounding left just above a
    // whole number from adding a decimal. A step of zero skips the logarithm and gives one
    // decimal.
    const float step = Lv2Ports::portValue (parameter, parameter.interval);
    return step > 0.0f ? std::max (1, static_cast<int> (std::ceil (-std::log10 (step) - 1.0e-4))) : 1;
}

std::string portValueText (const Parameter& parameter, float value)
{
    // Takes the value in the parameter's own unit: an amount of 0.45 with a step of 0.01 becomes
    // "45.0".
    return number (Lv2Ports::portValue (parameter, value), decimalsOf (parameter));
}

/** "Factory/02 Bass Glue" is shown as "Bass Glue", as in the editor. */
std::string presetTitle (const FactoryPreset& preset)
{
    // The 3 covers the two digits and the space. A name shorter than prefix plus 3 would make
    // substr throw, so new presets must keep that form.
    return std::string (preset.name).substr (std::string (factoryPrefix).size() + 3);
}

std::string presetUri (const FactoryPreset& preset)
{
    // "Bass Glue" becomes "bass-glue". The number is not part of the URI, so renumbering a preset
    // keeps its URI but retitling changes it. Titles that differ only in case or punctuation would
    // share one URI. The cast is needed because isalnum is undefined for negative char values.
    std::string slug;
    for (const char c : presetTitle (preset))
        slug += std::isalnum (static_cast<unsigned char> (c)) ? static_cast<char> (std::tolower (c)) : '-';
    return std::string (Lv2Ports::presetUriPrefix) + slug;
}

// A Turtle object list, so one lv2:appliesTo statement ties a preset to both plug-ins.
std::string appliesTo()
{
    return std::string ("<") + Lv2Ports::stereoUri + "> , <" + Lv2Ports::monoUri + ">";
}

/** uiBinary is empty for a bundle without the UI module. */
std::string manifest (const std::string& binary, const std::string& uiBinary)
{
    std::ostringstream out;
    out << prefixes;
    // The presets' file is also the plug-ins' own, so that a host loads it with the plug-in:
    // some apply a preset by its URI without loading the preset's resource first.
    for (const auto& variant : variants)
        out << "<" << variant.uri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << binary << "> ;\n"
            << (uiBinary.empty() ? "" : std::string ("    ui:ui <") + Lv2Ports::uiUri + "> ;\n")
            << "    rdfs:seeAlso <lowkraft.ttl> , <presets.ttl> .\n\n";
    if (!uiBinary.empty())
        out << "<" << Lv2Ports::uiUri << ">\n    a ui:X11UI ;\n    ui:binary <" << uiBinary
            << "> ;\n    rdfs:seeAlso <lowkraft_ui.ttl> .\n\n";
    for (const auto& preset : factoryPresets)
        out << "<" << presetUri (preset) << ">\n    a pset:Preset ;\n    lv2:appliesTo " << appliesTo()
            << " ;\n    rdfs:seeAlso <presets.ttl> .\n\n";
    return out.str();
}

// Writes the inside of one port description; the caller opens and closes the brackets. The symbol
// is the parameter's ID, which the preset entries use to find the port.
void controlPort (std::ostream& out, std::uint32_t index, const Parameter& parameter)
{
    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"" << parameter.id << "\" ;\n"
        << "        lv2:name \"" << parameter.name << "\" ;\n"
        << "        lv2:default " << portValueText (parameter, parameter.defaultValue) << " ;\n"
        << "        lv2:minimum " << portValueText (parameter, parameter.start) << " ;\n"
        << "        lv2:maximum " << portValueText (parameter, parameter.end);
    // The maximum above ends without a separator, so each case begins with " ;" to continue the
    // description.
    switch (parameter.kind)
    {
        case Kind::amount: out << " ;\n        units:unit units:pc"; break;
        case Kind::decibels: out << " ;\n        units:unit units:db"; break;
        case Kind::toggle: out << " ;\n        lv2:portProperty lv2:toggled"; break;
    }
}

std::string plugin (const Variant& variant, const std::string& version)
{
    int major = 0, minor = 0, micro = 0;
    std::sscanf (version.c_str(), "%d.%d.%d", &major, &minor, &micro);

    // The stereo plug-in's inputs and outputs are stereo groups, which hosts need to tell its
    // left and right from two unrelated channels (some wrap only plug-ins whose channels they can
    // place).
    const bool stereo = variant.numChannels == 2;
    const std::string groups[2]{ std::string (variant.uri) + ":group:in", std::string (variant.uri) + ":group:out" };
    std::ostringstream out;
    if (stereo)
        for (int direction = 0; direction < 2; ++direction)
            out << "<" << groups[direction] << ">\n"
                << "    a " << (direction == 0 ? "pg:InputGroup" : "pg:OutputGroup") << " , pg:StereoGroup ;\n"
                << "    lv2:symbol \"" << (direction == 0 ? "in" : "out") << "\" ;\n"
                << "    rdfs:label \"" << (direction == 0 ? "Input" : "Output") << "\" .\n\n";
    out << "<" << variant.uri << ">\n"
        << "    a lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n"
        << "    doap:name \"" << variant.name << "\" ;\n"
        << "    doap:maintainer [ a foaf:Organization ; foaf:name \"Quillfen Audio\" ] ;\n"
        << "    doap:license <http://spdx.org/licenses/GPL-3.0-or-later> ;\n"
        << "    lv2:minorVersion " << minor << " ;\n"
        << "    lv2:microVersion " << micro << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable , opts:options , urid:map ;\n"
        // Sizes the scratch buffers that shared port buffers run through.
        << "    opts:supportedOption bufsz:maxBlockLength ;\n";
    if (stereo)
        out << "    pg:mainInput <" << groups[0] << "> ;\n    pg:mainOutput <" << groups[1] << "> ;\n";
    out
        << "    lv2:port [\n";

    std::uint32_t index = 0;
    for (const auto& parameter : ParameterTable::parameters)
    {
        controlPort (out, index++, parameter);
        out << "\n    ] , [\n";
    }
    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << Lv2Ports::tracking << " ;\n"
        << "        lv2:symbol \"tracking\" ;\n"
        << "        lv2:name \"Tracking\" ;\n"
        << "        lv2:default " << number (Lv2Ports::defaultTracking, 1)
        << " ;\n        lv2:minimum 0 ;\n        lv2:maximum 1 ;\n"
        << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n"
        << "        lv2:scalePoint [ rdfs:label \"Classic\" ; rdf:value 0 ] , [ rdfs:label \"Precise\" ; rdf:value 1 ]\n"
        << "    ] , [\n";
    const std::pair<const char*, const char*> meters[]{ { "inputLevel", "Input level" }, { "outputLevel", "Output level" } };
    for (std::uint32_t m = 0; m < 2; ++m)
        out << "        a lv2:OutputPort , lv2:ControlPort ;\n"
            << "        lv2:index " << Lv2Ports::inputLevel + m << " ;\n"
            << "        lv2:symbol \"" << meters[m].first << "\" ;\n"
            << "        lv2:name \"" << meters[m].second << "\" ;\n"
            << "        lv2:minimum " << number (Lv2Ports::meterMinimumDb, 1) << " ;\n        lv2:maximum "
            << number (Lv2Ports::meterMaximumDb, 1) << " ;\n"
            << "        units:unit units:db\n"
            << "    ] , [\n";

    const char* const stereoSymbols[2][2]{ { "in_l", "in_r" }, { "out_l", "out_r" } };
    const char* const stereoNames[2][2]{ { "Audio in L", "Audio in R" }, { "Audio out L", "Audio out R" } };
    index = Lv2Ports::firstAudio;
    for (int direction = 0; direction < 2; ++direction)
        for (int channel = 0; channel < variant.numChannels; ++channel)
        {
            const bool mono = variant.numChannels == 1;
            out << "        a lv2:AudioPort , " << (direction == 0 ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
                << "        lv2:index " << index++ << " ;\n"
                << "        lv2:symbol \"" << (mono ? (direction == 0 ? "in" : "out") : stereoSymbols[direction][channel]) << "\" ;\n";
            if (stereo)
                out << "        pg:group <" << groups[direction] << "> ;\n"
                    << "        lv2:designation " << (channel == 0 ? "pg:left" : "pg:right") << " ;\n";
            out << "        lv2:name \"" << (mono ? (direction == 0 ? "Audio in" : "Audio out") : stereoNames[direction][channel])
                << "\"\n";
            out << "    ] , [\n"; // the message ports follow
        }
    out << "        a lv2:InputPort , atom:AtomPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports atom:Object ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "        lv2:index " << Lv2Ports::fromUi (variant.numChannels) << " ;\n"
        << "        lv2:symbol \"control\" ;\n"
        << "        lv2:name \"From the UI\"\n"
        << "    ] , [\n"
        << "        a lv2:OutputPort , atom:AtomPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports atom:Object ;\n"
        // Room for a long run's display samples; a host that gives less sends fewer.
        << "        rsz:minimumSize " << minimumToUiBytes << " ;\n"
        << "        lv2:index " << Lv2Ports::toUi (variant.numChannels) << " ;\n"
        << "        lv2:symbol \"notify\" ;\n"
        << "        lv2:name \"To the UI\"\n"
        << "    ] .\n\n";
    return out.str();
}

/** The UI's description: what it needs of the host, what it offers, and the message port whose
    events it wants. */
std::string uiDescription()
{
    std::ostringstream out;
    out << prefixes << "<" << Lv2Ports::uiUri << ">\n"
        << "    a ui:X11UI ;\n"
        << "    lv2:requiredFeature urid:map , ui:idleInterface ;\n"
        << "    lv2:optionalFeature ui:parent , ui:resize , ui:touch ;\n"
        << "    lv2:extensionData ui:idleInterface , ui:showInterface , ui:resize";
    for (const auto& variant : variants)
        out << " ;\n    ui:portNotification [\n        ui:plugin <" << variant.uri << "> ;\n"
            << "        lv2:symbol \"notify\" ;\n        ui:protocol atom:eventTransfer\n    ]";
    out << " .\n";
    return out.str();
}

std::string presets()
{
    std::ostringstream out;
    out << prefixes;
    for (const auto& preset : factoryPresets)
    {
        out << "<" << presetUri (preset) << ">\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo " << appliesTo() << " ;\n"
            << "    rdfs:label \"" << presetTitle (preset) << "\" ;\n"
            << "    lv2:port [\n";
        for (size_t i = 0; i < factoryPresetParameterIds.size(); ++i)
        {
            // The preset table and the parameter table share one order; the ID is taken from the
            // preset's side so that a mismatch could not pass unseen.
            const auto& parameter = ParameterTable::parameters[i];
            out << "        lv2:symbol \"" << factoryPresetParameterIds[i] << "\" ;\n"
                << "        pset:value " << portValueText (parameter, preset.values[i]) << "\n    ] , [\n";
        }
        // A factory preset brings back a new instance's tracking, as in the processor; written as
        // a decimal, since hosts take the value as the port's float only from a decimal.
        out << "        lv2:symbol \"tracking\" ;\n        pset:value " << number (Lv2Ports::defaultTracking, 1)
            << "\n    ] .\n\n";
    }
    return out.str();
}

bool writeFile (const std::string& path, const std::string& text)
{
    // Binary mode keeps the line ends as written on every platform.
    std::ofstream file (path, std::ios::binary);
    file << text;
    // A failed open shows here too: the stream stays in its failed state and the write does
    // nothing.
    return static_cast<bool> (file);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4 && argc != 5)
    {
        std::cerr << "usage: lowkraft-lv2-turtle BUNDLE_DIR BINARY_FILE VERSION [UI_BINARY_FILE]\n";
        return 2;
    }
    for (size_t i = 0; i < factoryPresetParameterIds.size(); ++i)
        if (std::string (factoryPresetParameterIds[i]) != ParameterTable::parameters[i].id)
        {
            std::cerr << "the factory presets and the parameter table disagree on the order of the parameters\n";
            return 1;
        }

    const std::string dir = argv[1];
    std::string description = prefixes;
    for (const auto& variant : variants)
        description += plugin (variant, argv[3]);

    const std::string uiBinary = argc == 5 ? argv[4] : "";
    const bool written = writeFile (dir + "/manifest.ttl", manifest (argv[2], uiBinary))
                         && writeFile (dir + "/lowkraft.ttl", description)
                         && writeFile (dir + "/presets.ttl", presets())
                         && (uiBinary.empty() || writeFile (dir + "/lowkraft_ui.ttl", uiDescription()));
    if (! written)
    {
        std::cerr << "cannot write the Turtle files into " << dir << "\n";
        return 1;
    }
    return 0;
}
