# SPDX-License-Identifier: GPL-3.0-or-later
# The program's own code says which text is Latin-1, which is UTF-8 and which conversions narrow;
# tests, tools and benchmarks are built without these rules.
function(vellamor_product_code target)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
                             QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_USE_QSTRINGBUILDER)
endfunction()
