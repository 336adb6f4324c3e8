# cpack -G DEB (one command: cmake --workflow --preset deb): drovix_<version>_amd64.deb
# of the installed tree under /usr, the binary stripped, Depends from the libraries it
# links plus what GStreamer and the MIDI synthesizer load at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME drovix)
set(CPACK_PACKAGE_VENDOR "the Drovix Player developers")
set(CPACK_PACKAGE_CONTACT "the Drovix Player developers <developers@drovix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small skinned media player with a Czech interface")
set(CPACK_PACKAGE_DESCRIPTION "Drovix Player plays MP3, MIDI and WAV files and AVI and WMV videos
from a small borderless window drawn from pictures, with a progress strip of
28 bands. A playlist window keeps the last eight files opened, and two options
per user start a file right after opening it and repeat a track at its end.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${DROVIX_PRODUCT_PAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# playbin and its sinks (base), the X11 video sink (x), WAV, AVI, MP3 and PulseAudio (good), MIDI (bad), WMV
# (libav), ALSA without a sound server; the General MIDI sound font; the window font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-x, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, gstreamer1.0-alsa, timgm6mb-soundfont | fluid-soundfont-gm, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-ugly, fonts-dejavu-extra, qt6-wayland, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(DROVIX_UPDATE_CHECK)
  message(STATUS "DROVIX_UPDATE_CHECK is ON: a package of this build would update itself; distributions build with it OFF")
endif()
include(CPack)
