import { showWindowNextTurn, startPage } from "../../shared/start-page";

function ClonePage() {
  return null;
}

startPage(ClonePage, showWindowNextTurn("clone-repository"));
