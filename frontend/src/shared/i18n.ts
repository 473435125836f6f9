import i18n from "i18next";
import { initReactI18next } from "react-i18next";
import { en, type Namespace } from "./catalogue/en";

const namespaces = Object.keys(en) as Namespace[];

// The catalogue is bundled, so initialisation completes before the first render.
void i18n.use(initReactI18next).init({
  lng: "en",
  fallbackLng: "en",
  supportedLngs: ["en"],
  ns: namespaces,
  defaultNS: "common" satisfies Namespace,
  resources: { en },
  initAsync: false,
  // React puts every text into text nodes, which is the escaping.
  interpolation: { escapeValue: false },
});

export default i18n;
