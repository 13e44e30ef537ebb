// ThreadSanitizer settings of the test binaries in the ThreadSanitizer tree (build/tsan).
//
// A report ends the process at once with a failure (halt_on_error), so it fails its test whatever
// way the test main leaves.
//
// Blocks handed to another thread through Qt's queued calls (every block of the main queue) are
// queued and counted inside the Qt library, which is not built for the tool: it would see neither
// that the poster's writes come before the block runs nor that the block has run before the last
// reference frees it. This binary therefore passes each such call's slot object through a wrapper
// that tells the tool about exactly that hand-off (a release where it is queued, an acquire where it
// is run or destroyed), for this object only. The event Qt makes for the call is allocated on the
// poster's thread and freed on the receiver's after a hand-off the tool cannot see either; the
// forwarding call runs with the thread's memory accesses ignored, so the tool keeps no record of that
// allocation (nothing of ours is touched inside the call: the wrapper was made and released before).
// The one exception left is named below with its reason.
#include <QtCore/QObject>
#include <QtCore/QThread>
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

extern "C" {
__attribute__((visibility("default"))) const char* __tsan_default_options() {
    return "halt_on_error=1:exitcode=66:second_deadlock_stack=1:history_size=4";
}

__attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    // A text or byte array shared between threads is counted with atomics; when its last reference
    // is dropped inside QVariant's destructor (in the uninstrumented Qt library, a variant of an
    // error's user information, say), the tool sees the other thread's earlier release of its
    // reference but not this acquire, and reports the free. Only frees inside that destructor.
    return "race:QVariant::~QVariant\n";
}
}

namespace tsan_settings {

// The caller's slot object, taken over with its reference; the hand-off is announced on the
// wrapper's address, so each queued call synchronises with its own run only.
class HandOffSlot : public QtPrivate::QSlotObjectBase {
public:
    explicit HandOffSlot(QtPrivate::QSlotObjectBase* inner)
        : QSlotObjectBase(&impl)
        , inner_(inner) {}

private:
    static void impl(int which, QSlotObjectBase* base, QObject* receiver, void** arguments, bool* result) {
        auto* self = static_cast<HandOffSlot*>(base);
        __tsan_acquire(self);
        switch (which) {
        case Destroy: {
            QSlotObjectBase* inner = self->inner_;
            delete self;
            inner->destroyIfLastRef();
            break;
        }
        case Call:
            self->inner_->call(receiver, arguments);
            __tsan_release(self); // the run comes before the release of the last reference
            break;
        case Compare:
            *result = self->inner_->compare(arguments);
            break;
        default:
            break;
        }
    }

    QSlotObjectBase* inner_;
};

} // namespace tsan_settings

// Takes the place of the Qt library's function for the calls of this binary (the executable's
// definition comes first) and forwards to it.
bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret) {
    using Forward = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
    static const auto forward = reinterpret_cast<Forward>(dlsym(
        RTLD_NEXT,
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv"));
    if (!forward)
        qFatal("ThreadSanitizer settings: the Qt library's QMetaObject::invokeMethodImpl was not found");
    // A blocking call waits for its run anyway (its semaphore is not seen either, but no block of
    // ours is handed over that way).
    if (!slot || type == Qt::BlockingQueuedConnection)
        return forward(object, slot, type, ret);
    auto* handOff = new tsan_settings::HandOffSlot(slot);
    __tsan_release(handOff);
    // A call that runs at once (direct, or automatic to an object of this thread) runs our code inside
    // the forwarding call: its accesses stay watched.
    const bool queued = type == Qt::QueuedConnection || (type == Qt::AutoConnection && object &&
                                                         object->thread() != QThread::currentThread());
    if (!queued)
        return forward(object, handOff, type, ret);
    __tsan_ignore_thread_begin();
    const bool posted = forward(object, handOff, type, ret);
    __tsan_ignore_thread_end();
    return posted;
}
