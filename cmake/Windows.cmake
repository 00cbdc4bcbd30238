# The 64-bit Windows deliverables, cross-built with cmake/MingwToolchain.cmake (scripts/build-windows
# passes everything below). Included from the top-level CMakeLists.txt only when WIN32.
#   LOWKRAFT_WINDOWS_DEPS   prefix holding static libpng and libjpeg for Windows
#   LOWKRAFT_WINDOWS_ICON   the .ico file of the maker's mark (packaging/windows/make-icon)
set(LOWKRAFT_WINDOWS_DEPS "" CACHE PATH "Prefix of the static Windows libpng and libjpeg")
set(LOWKRAFT_WINDOWS_ICON "" CACHE FILEPATH "Icon file for the Windows resources")
if(NOT EXISTS "${LOWKRAFT_WINDOWS_DEPS}/include/jpeglib.h" OR NOT EXISTS "${LOWKRAFT_WINDOWS_ICON}")
    message(FATAL_ERROR "Build for Windows with scripts/build-windows, which provides "
        "LOWKRAFT_WINDOWS_DEPS and LOWKRAFT_WINDOWS_ICON")
endif()

set(LOWKRAFT_MINGW_PREFIX "/usr/${LOWKRAFT_MINGW_TRIPLE}")

# The framework's image loaders use the system's zlib, libpng and libjpeg (the packaged modules
# carry no copies of their own); FLAC and Ogg Vorbis are not used by the plug-in and stay off,
# and the FFT is the framework's own.
target_compile_definitions(Lowkraft PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
target_include_directories(Lowkraft SYSTEM PRIVATE
    "${LOWKRAFT_WINDOWS_DEPS}/include"
    "${LOWKRAFT_MINGW_PREFIX}/include")
# Full paths: the import library libz.dll.a sits beside libz.a and would win a plain -lz.
target_link_libraries(Lowkraft PUBLIC
    "${LOWKRAFT_WINDOWS_DEPS}/lib/libpng16.a"
    "${LOWKRAFT_WINDOWS_DEPS}/lib/libjpeg.a"
    "${LOWKRAFT_MINGW_PREFIX}/lib/libz.a")

# ---- file resources -----------------------------------------------------------------------------
# Our own resource script for both files, in place of the framework's generated one.
set(LOWKRAFT_WINDOWS_PACKAGING "${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows")
set(LOWKRAFT_FILE_VERSION_WORDS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(LOWKRAFT_MANIFEST "${LOWKRAFT_WINDOWS_PACKAGING}/Lowkraft.manifest")

get_target_property(LOWKRAFT_COMPANY_NAME Lowkraft JUCE_COMPANY_NAME)
get_target_property(LOWKRAFT_PRODUCT_NAME Lowkraft JUCE_PRODUCT_NAME)

function(lowkraft_windows_resources target file_type manifest_id)
    set(LOWKRAFT_FILE_TYPE ${file_type})
    set(LOWKRAFT_MANIFEST_ID ${manifest_id})
    set(rc_file "${CMAKE_CURRENT_BINARY_DIR}/windows-resources/${target}.rc")
    configure_file("${LOWKRAFT_WINDOWS_PACKAGING}/Lowkraft.rc.in" "${rc_file}" @ONLY)
    set_property(SOURCE "${rc_file}" APPEND PROPERTY OBJECT_DEPENDS
        "${LOWKRAFT_WINDOWS_ICON}" "${LOWKRAFT_MANIFEST}")

    get_target_property(sources ${target} SOURCES)
    list(FILTER sources EXCLUDE REGEX "[.]rc$")
    set_property(TARGET ${target} PROPERTY SOURCES ${sources} "${rc_file}")
endfunction()

# The program: the manifest is the process's (resource 1), the file a GUI application.
lowkraft_windows_resources(Lowkraft_Standalone VFT_APP 1)
# The module: the manifest is the DLL's own activation context (resource 2); linked for the GUI
# subsystem like the program.
lowkraft_windows_resources(Lowkraft_VST3 VFT_DLL 2)
target_link_options(Lowkraft_VST3 PRIVATE -Wl,--subsystem,windows)

# The bundle folder's own icon (desktop.ini points at Plugin.ico) is the maker's mark as well.
add_custom_command(TARGET Lowkraft_VST3 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy "${LOWKRAFT_WINDOWS_ICON}"
        "$<TARGET_FILE_DIR:Lowkraft_VST3>/../../Plugin.ico"
    VERBATIM)
