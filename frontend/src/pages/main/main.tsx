import "../../shared/styles/global.css";
import { suppressNativeContextMenu } from "../../shared/native-context-menu";
import { startPage } from "../../shared/start-page";
import { MainRoot } from "./MainRoot";

suppressNativeContextMenu();
startPage(MainRoot);
