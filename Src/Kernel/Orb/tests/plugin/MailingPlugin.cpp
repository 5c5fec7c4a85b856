// A plug-in whose command sends a mail on a worker thread (the library's
// threaded send) to the server at 127.0.0.1 on the port TRV_TEST_PLUGIN_MAIL_PORT
// names, as a plug-in reports a finished job: the send may still run as the
// program ends.
#include <cstdlib>

#include "Core/Log.h"
#include "Core/Sys.h"
#include "Orb/OrbFile.h"

namespace mailingplugin {

using namespace TRV;

int32_t PluginMail(RObject*) {
  const char* port = std::getenv("TRV_TEST_PLUGIN_MAIL_PORT");
  if (!port) return 0;
  SYS_MailSetPort(uint16_t(std::atoi(port)));
  return SYS_MailSend("Lead", "to@x.test", "Bot", "from@x.test", "127.0.0.1", "Done", "the job is done", true) ? 1 : 0;
}

struct SPluginLoad {
  SPluginLoad() { ROrbFile::StaticGetClass()->RegisterCommand(&PluginMail, "int", "PluginMail", "()"); }
} sPluginLoad;

}  // namespace mailingplugin
