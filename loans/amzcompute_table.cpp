#include "loans/amzcompute_table.h"

#include "loans/amztable.h"
#include "output/opener.h"

namespace qu {

namespace amz {

void ProduceTable(Work& w, Amortization& am) {
  // The table options choose the destination; until they do, the screen's.
  OutputRequest request;
  request.title = "Amortization table";
  OpenedOutput out = OpenOutput(request);
  if (out.sink) WriteAmortizationTable(am, w.line, w.ext.on, *out.sink);
}

}  // namespace amz

}  // namespace qu
