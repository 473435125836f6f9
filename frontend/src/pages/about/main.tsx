import { showWindowNextTurn, startPage } from "../../shared/start-page";

function AboutPage() {
  return null;
}

startPage(AboutPage, showWindowNextTurn("about"));
