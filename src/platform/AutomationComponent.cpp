/*
 * Creates document components by programmatic identifier and supplies the argument checks their
 * Invoke methods share. CurrentFactory holds one process-wide factory: while a
 * ScopedComponentFactory lives, CreateComponent answers through it, otherwise through a worker
 * process, and CreateBuiltInComponent builds the in-process classes directly. Args and the free
 * helpers turn a bad call into a CallResult carrying an error number instead of throwing.
 */
#include "platform/AutomationComponent.h"

#include "platform/AppError.h"
#include "platform/PdfInfoStamper.h"
#include "platform/PdfPagesCounter.h"
#include "platform/TiffPagesEditor.h"
#include "platform/TiffPdfConverter.h"
#include "platform/WorkerJobs.h"

#include <limits>

namespace folvane {

namespace {

// A function-local static, built on first use; an empty std::function means that no factory is
// installed.
ScopedComponentFactory::Factory &CurrentFactory()
{
    static ScopedComponentFactory::Factory factory;
    return factory;
}

}  // namespace

// Each identifier is compared without regard to case, so "tiffpdf.converter" also matches; any
// other text gives null.
std::unique_ptr<AutomationComponent> CreateBuiltInComponent(const QString &progId)
{
    if (progId.compare(QLatin1String("TiffPdf.Converter"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TiffPdfConverter>();
    if (progId.compare(QLatin1String("PdfInfo.Stamper.1"), Qt::CaseInsensitive) == 0)
        return std::make_unique<PdfInfoStamper>();
    if (progId.compare(QLatin1String("PdfPages.Counter.1"), Qt::CaseInsensitive) == 0)
        return std::make_unique<PdfPagesCounter>();
    if (progId.compare(QLatin1String("TiffPages.Editor.1"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TiffPagesEditor>();
    return nullptr;
}

std::unique_ptr<AutomationComponent> CreateComponent(const QString &progId)
{
    // Only a non-empty factory converts to true; its answer is returned unchanged, null included.
    if (const auto &factory = CurrentFactory())
        return factory(progId);
    // The components read the user's documents: they do it in a worker process.
    return CreateWorkerComponent(progId);
}

// The installed factory is saved and restored on destruction, so nested scopes restore correctly
// only when they end in reverse order of creation.
ScopedComponentFactory::ScopedComponentFactory(Factory factory)
    : previous_(std::exchange(CurrentFactory(), std::move(factory)))
{
}

ScopedComponentFactory::~ScopedComponentFactory() { CurrentFactory() = std::move(previous_); }

namespace automation {

// For example, ExpectCount(2) with three arguments gives "... takes 2, not 3".
std::optional<CallResult> Args::ExpectCount(int n) const
{
    if (args_.size() == n)
        return std::nullopt;
    return CallResult::Error(ErrNo::WrongArgumentCount,
                             QStringLiteral("Wrong number of arguments or invalid property assignment: %1 takes %2, not %3")
                                 .arg(method_)
                                 .arg(n)
                                 .arg(args_.size()));
}

std::int32_t Args::Number(int i, bool &bad) const
{
    bool ok = false;
    const qlonglong n = args_.value(i).toLongLong(&ok);
    // A missing index or non-numeric text fails the conversion; "3000000000" converts but lies
    // past the 32-bit range. bad is only ever set, never cleared, so one flag can collect several
    // arguments.
    if (!ok || n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) {
        bad = true;
        return 0;
    }
    return static_cast<std::int32_t>(n);
}

CallResult NoSuchMethod(const QString &method)
{
    return CallResult::Error(ErrNo::MethodNotSupported, QStringLiteral("Object doesn't support this property or method: %1").arg(method));
}

CallResult FromOutcome(const Outcome &outcome, const QVariant &value)
{
    return outcome ? CallResult::Value(value) : CallResult::Error(ErrNo::ComponentFailure, outcome.reason);
}

CallResult TypeMismatch(const QString &method)
{
    return CallResult::Error(ErrNo::TypeMismatch, QStringLiteral("Type mismatch in the arguments of %1").arg(method));
}

}  // namespace automation

}  // namespace folvane
