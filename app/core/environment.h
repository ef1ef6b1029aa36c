// What the window takes from its surroundings: environment variables and the
// temporary folder. No widgets: tests call these without a window.
#ifndef QDX_ENVIRONMENT_H
#define QDX_ENVIRONMENT_H

#include <QString>

// The value of the environment variable with exactly this name (TEMP never
// matches TEMPLATE); "" when it is absent or set to nothing.
QString GetEnvValue(const QString &name);

// The folder for temporary files: TEMP, else TMP, else the platform's own
// temporary folder. Never empty. A folder named by TEMP or TMP is taken as it
// stands, without a test that it exists.
QString GetTempFolder();

#endif
