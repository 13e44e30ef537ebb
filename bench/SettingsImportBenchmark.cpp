// The settings import's plan (SettingsFile::planImport) of a file of N and 4N conferences, for an
// account holding N and 4N conferences of its own (others than the file's, so that every entry of
// the file is looked up against them and added), beside a reference measured in the same run: the
// same titles and details put into a hashed set and looked up in it. Printed after the run, never
// asserted: the plan's time for 4N over its time for N (aim: about 4, as for the reference), and its
// time over the reference's at 4N. The plan was quadratic in the conferences (40,000 took 4.2 s).
#include "BenchmarkSupport.h"
#include "store/ManagedObjectCustomMeeting.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/settings/SettingsFile.h"

#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <map>

namespace {

using namespace Qt::StringLiterals;

// 4N: as many conferences as a file may carry (SettingsFile::kMaxConferences).
constexpr qsizetype kLarge = 1000;
constexpr qsizetype kSmall = kLarge / 4;

QString titleOf(const char* side, qsizetype i) {
    return u"%1 conference %2"_s.arg(QLatin1StringView(side)).arg(i);
}

// A store with an account of `count` conferences, and a file of `count` others.
struct Case {
    explicit Case(qsizetype count) {
        stack = std::make_shared<StoreStack>(documents.path());
        StoreStack::setSharedInstance(stack);
        const auto context = stack->managedObjectContext();
        account = TKExchangeAccount::createAccountWithHostname(
            u"mail.example.test"_s, u"https"_s, 443, u"alice"_s, {}, u"pw"_s, false, QString(), context);
        account->setPrimarySMTPAddress(u"alice@example.test"_s);
        QVariantList conferences;
        for (qsizetype i = 0; i < count; ++i) {
            ManagedObjectCustomMeeting::createWithAccount(account, titleOf("own", i), u"dial 555 0100"_s);
            conferences.append(
                QVariantMap{{u"title"_s, titleOf("file", i)}, {u"details"_s, u"dial 555 0199"_s}});
        }
        (void)context->save();
        file = SettingsFile::settingsAsDictionary(account);
        file.insert(u"customMeetings"_s, conferences);
    }
    QTemporaryDir documents;
    std::shared_ptr<StoreStack> stack;
    std::shared_ptr<TKExchangeAccount> account;
    QVariantMap file;
};

Case& caseOf(qsizetype count) {
    static std::map<qsizetype, std::unique_ptr<Case>> made;
    auto& found = made[count];
    if (!found)
        found = std::make_unique<Case>(count);
    StoreStack::setSharedInstance(found->stack);
    return *found;
}

void BM_ImportPlan(benchmark::State& state) {
    Case& c = caseOf(state.range(0));
    for (auto _ : state) {
        const auto plan = SettingsFile::planImport(c.file, c.account);
        if (!plan || plan->changes.size() < size_t(state.range(0))) {
            state.SkipWithError("the plan does not add every conference");
            break;
        }
        benchmark::DoNotOptimize(plan->changes.data());
    }
}

void BM_HashedSetReference(benchmark::State& state) {
    const qsizetype count = state.range(0);
    QList<std::pair<QString, QString>> own;
    QList<std::pair<QString, QString>> fromFile;
    for (qsizetype i = 0; i < count; ++i) {
        own.append({titleOf("own", i), u"dial 555 0100"_s});
        fromFile.append({titleOf("file", i), u"dial 555 0199"_s});
    }
    for (auto _ : state) {
        QSet<std::pair<QString, QString>> present(own.begin(), own.end());
        qsizetype added = 0;
        for (const auto& entry : fromFile)
            if (!present.contains(entry)) {
                present.insert(entry);
                ++added;
            }
        if (added != count) {
            state.SkipWithError("the reference added the wrong number");
            break;
        }
        benchmark::DoNotOptimize(added);
    }
}

BENCHMARK(BM_ImportPlan)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashedSetReference)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::ApplicationEnvironment environment(argc, argv);
    auto perIteration = benchsupport::runBenchmarks(argc, argv);
    const auto time = [&](const char* benchmark, qsizetype count) {
        return perIteration[std::string(benchmark) + "/" + std::to_string(count)];
    };
    const double small = time("BM_ImportPlan", kSmall);
    const double large = time("BM_ImportPlan", kLarge);
    const double referenceSmall = time("BM_HashedSetReference", kSmall);
    const double referenceLarge = time("BM_HashedSetReference", kLarge);
    if (small > 0 && large > 0 && referenceSmall > 0 && referenceLarge > 0)
        std::printf(
            "\nImport plan of %lld and %lld conferences: %.2f ms and %.2f ms, ratio %.2f (aim: about 4); "
            "hashed-set reference %.3f ms and %.3f ms, ratio %.2f; plan / reference at 4N %.1f\n",
            static_cast<long long>(kSmall), static_cast<long long>(kLarge), small, large, large / small,
            referenceSmall, referenceLarge, referenceLarge / referenceSmall, large / referenceLarge);
    StoreStack::setSharedInstance(nullptr);
    return 0;
}
