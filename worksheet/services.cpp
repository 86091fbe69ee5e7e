#include "worksheet/services.h"

namespace qu {

Services& GetServices() {
  static Services services;
  return services;
}

}  // namespace qu
