# Every third-party library comes from Debian 12 (scripts/deps.sh installs them).

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n data)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)

if(VESQUOR_BUILD_TESTS)
    find_package(GTest 1.12 REQUIRED)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
    include(GoogleTest)
endif()
