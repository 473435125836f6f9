import { showWindowNextTurn, startPage } from "../../shared/start-page";

function ResultLogPage() {
  return null;
}

startPage(ResultLogPage, showWindowNextTurn("result-log"));
