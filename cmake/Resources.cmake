# The embedded images, compiled into the shared code as binary resources. The framework names each
# resource after its file ("lowkraft-knob-face-v2.png" -> BinaryData::lowkraftknobfacev2_png), so
# the file names are part of the code's interface. scripts/make-artwork regenerates the files.
set(LOWKRAFT_RESOURCES_DIR "${CMAKE_CURRENT_SOURCE_DIR}/resources")

juce_add_binary_data(LowkraftBinaryData
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES
        "${LOWKRAFT_RESOURCES_DIR}/lowkraft-chassis-texture-v1.png"
        "${LOWKRAFT_RESOURCES_DIR}/lowkraft-knob-face-v2.png"
        "${LOWKRAFT_RESOURCES_DIR}/lowkraft-gnarly-bass-overlay-v1.png")

# The program icon (the maker's mark); juce_add_plugin turns these into the platform's icon.
set(LOWKRAFT_ICON_BIG "${LOWKRAFT_RESOURCES_DIR}/lowkraft-icon-256.png")
set(LOWKRAFT_ICON_SMALL "${LOWKRAFT_RESOURCES_DIR}/lowkraft-icon-32.png")

# The images end up inside the plug-in's shared module too.
set_target_properties(LowkraftBinaryData PROPERTIES POSITION_INDEPENDENT_CODE ON)
