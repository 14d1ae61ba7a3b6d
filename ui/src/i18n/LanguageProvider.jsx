// Placeholder until the message tables land: passes its children through.
export function LanguageProvider({ children }) {
  return children
}
