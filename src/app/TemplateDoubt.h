#pragma once

#include <QString>

namespace kestrine {

// Any template may be saved; this says, as a yes/no question, why a template
// would give lines that cannot tell one town from another (no placeholder at
// all, or no "%County%", the town's name). Empty when there is no doubt.
QString TemplateDoubt(const QString& format);

} // namespace kestrine
