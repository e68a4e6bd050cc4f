#include "PluginProcessor.h"

#include "state/StrictStateReader.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The saved state is the parameter tree alone, as the framework's binary-wrapped XML. A restore
// reads it with StrictStateReader, never with the framework's general XML reader.

namespace
{
const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");
} // namespace

void TovaniAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = valueTreeState.copyState();
    juce::XmlElement xml (state.getType().toString());

    // A host may have set a parameter to NaN; what is not a finite value of one of ours is left
    // out, so a restore keeps that parameter as it is rather than taking the NaN back.
    for (const auto& child : state)
    {
        const auto& value = child.getProperty (valueProperty);

        if (child.hasType (paramType) && valueTreeState.getParameter (child[idProperty].toString()) != nullptr
            && (value.isDouble() || value.isInt()) && std::isfinite (static_cast<double> (value)))
        {
            auto* param = xml.createNewChildElement (paramType.toString());
            param->setAttribute (idProperty, child[idProperty].toString());
            param->setAttribute (valueProperty, static_cast<double> (value));
        }
    }

    copyXmlToBinary (xml, destData);
}

void TovaniAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto text = StrictStateReader::wrappedText (data, sizeInBytes);

    if (! text.has_value())
        return;

    // What the document says, per parameter in getParameters() order: a finite number or nothing.
    const auto& parameters = getParameters();
    std::vector<juce::RangedAudioParameter*> ranged;
    std::vector<std::string> ids;

    for (auto* parameter : parameters)
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            ranged.push_back (r);
            ids.push_back (r->paramID.toStdString());
        }

    std::vector<std::optional<double>> restoredValues (ranged.size());

    const auto rootIsOurs = [this] (std::string_view name)
    {
        return juce::String (name.data(), name.size()).equalsIgnoreCase (valueTreeState.state.getType().toString());
    };

    const auto collect = [&] (const StrictStateReader::NamedValue& named)
    {
        for (size_t i = 0; i < ids.size(); ++i)
        {
            if (named.id != ids[i])
                continue;

            // A child without a value stands for the default, as the framework reads it; a value
            // that is no finite number leaves the parameter as it is; one outside the range goes
            // to the nearest end, as any value set on it does.
            if (! named.value.has_value())
                restoredValues[i] = (double) ranged[i]->convertFrom0to1 (ranged[i]->getDefaultValue());
            else if (const auto number = StrictStateReader::finiteNumber (*named.value))
            {
                const auto& range = ranged[i]->getNormalisableRange();
                restoredValues[i] = juce::jlimit ((double) range.start, (double) range.end, *number);
            }
        }
    };

    if (! StrictStateReader (*text).read (rootIsOurs, collect))
        return;

    // Every parameter gets a child: the framework would reset one that the tree leaves out to its
    // default, and a partial document must change only the parameters it names.
    juce::ValueTree restored (valueTreeState.state.getType());

    for (size_t i = 0; i < ranged.size(); ++i)
    {
        const auto current = (double) ranged[i]->convertFrom0to1 (ranged[i]->getValue());
        const auto value = restoredValues[i].value_or (current);

        if (! std::isfinite (value))
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, ranged[i]->paramID, nullptr);
        child.setProperty (valueProperty, value, nullptr);
        restored.appendChild (child, nullptr);
    }

    valueTreeState.replaceState (restored);
}
