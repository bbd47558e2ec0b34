# Precompiled headers for the targets with many sources: Qt, QCoro, nlohmann json and
# GoogleTest are parsed once per target instead of once per source, which is most of a clean
# build's compile time. The sources still include what they use, so they build without it.
#
# Off by default under a compiler launcher (ccache 4.7 does not cache sources compiled with a
# precompiled header unless its sloppiness is relaxed) and in the fuzz build (per-source
# sanitizer options would not match the header's); -DVELLMORA_PCH=ON/OFF overrides.
set(vellmora_pch_default ON)
if(CMAKE_CXX_COMPILER_LAUNCHER OR VELLMORA_FUZZ OR MSVC)
  set(vellmora_pch_default OFF)
endif()
option(VELLMORA_PCH "Compile with precompiled headers" ${vellmora_pch_default})

set(VELLMORA_PCH_CORE
  <algorithm> <chrono> <functional> <memory> <optional> <string> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer>
  <QRegularExpression> <QString> <QStringList> <QTimer> <QUrl>
  <QSslSocket> <QTcpServer>
  <QCoro/QCoroTask>
  <nlohmann/json.hpp>)
set(VELLMORA_PCH_WIDGETS <QWidget> <QLabel> <QPushButton> <QVBoxLayout> <QHBoxLayout>)
set(VELLMORA_PCH_TESTS <gtest/gtest.h> <QCoreApplication> <QTemporaryDir>)

# vellmora_precompile_headers(TARGET [WIDGETS] [TESTS]): the shared headers (which every
# target linking vellmora_core can include), plus the widgets' or GoogleTest's.
function(vellmora_precompile_headers target)
  cmake_parse_arguments(P "WIDGETS;TESTS" "" "" ${ARGN})
  if(NOT VELLMORA_PCH OR NOT TARGET ${target})
    return()
  endif()
  set(headers ${VELLMORA_PCH_CORE})
  if(P_WIDGETS)
    list(APPEND headers ${VELLMORA_PCH_WIDGETS})
  endif()
  if(P_TESTS)
    list(APPEND headers ${VELLMORA_PCH_TESTS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
