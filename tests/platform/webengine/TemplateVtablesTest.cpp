// A binary that links Qt WebEngine runs the project's own copies of the standard templates' vtables.
// Qt WebEngine Core is built without RTTI and exports vtables of templates the project instantiates
// too (the control block of std::make_shared<bool>, of <std::atomic<bool>>, std::thread's state for
// a std::function); the process binds every use to the first definition in its load order. Bound to
// Qt's copy, the project's code ran on a vtable without type information, which the undefined
// behaviour sanitizer's vptr check refuses ("invalid vptr"): the project's libraries come first on
// every binary's link line, so the copy the process uses is the project's.
#include "platform/foundation/Dispatch.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>

namespace template_vtables_test {

// Where the process finds the vtable of a mangled name: the file of the object that defines it.
std::string definingFile(const char* mangled) {
    void* address = dlsym(RTLD_DEFAULT, mangled);
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname)
        return std::string();
    return info.dli_fname;
}

TEST(TemplateVtables, TheProcessUsesTheProjectsCopiesNotQtWebEngines) {
    // The control block of make_shared<bool>: made by the foundation library (the dispatch queues'
    // waits) and exported by Qt WebEngine Core without type information.
    const std::string file =
        definingFile("_ZTVSt23_Sp_counted_ptr_inplaceIbSaIvELN9__gnu_cxx12_Lock_policyE2EE");
    ASSERT_FALSE(file.empty()) << "the process has no such vtable";
    EXPECT_EQ(file.find("libQt6WebEngine"), std::string::npos) << "bound to " << file;
    // The project's code that makes such a block, under the sanitizer's check: a wait on a queue.
    auto queue = fnd::DispatchQueue::createSerial(QStringLiteral("template-vtables"));
    bool ran = false;
    queue->sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

} // namespace template_vtables_test
