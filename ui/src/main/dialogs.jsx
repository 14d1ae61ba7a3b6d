// What the main window shows over its views: the one message and the one
// confirmation, the dashboard's overlays (slideshow, guide, Print Studio, the
// settings dialog, the upgrade notice, the gallery wizard) and whether the
// dashboard's panels are folded. A new message replaces the one showing.
import { createContext, useContext, useMemo, useReducer } from 'react'
import { errorText } from '../api/bridge.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'

const initialDialogs = {
  message: null,
  confirmation: null,
  slideshowOpen: false,
  guideOpen: false,
  // { photoId, photo }: Print Studio starts at photoId; with `photo` it prints that one alone.
  print: null,
  settingsOpen: false,
  upgradeLimit: null,
  galleryWizardOpen: false,
  galleryPresets: null,
  panelsCollapsed: false,
}

function dialogsReducer(state, action) {
  switch (action.type) {
    case 'set':
      return { ...state, [action.item]: action.value }
    case 'galleryWizardOpened':
      return { ...state, galleryWizardOpen: true, galleryPresets: action.presets ?? state.galleryPresets }
    case 'panelsToggled':
      return { ...state, panelsCollapsed: !state.panelsCollapsed }
    default:
      return state
  }
}

const DialogsContext = createContext(null)

export function DialogsProvider({ children }) {
  const t = useTranslate()
  const [state, dispatch] = useReducer(dialogsReducer, initialDialogs)
  const operations = useMemo(() => {
    const set = (item) => (value) => dispatch({ type: 'set', item, value })
    const showMessage = set('message')
    return {
      showMessage,
      closeMessage: () => showMessage(null),
      raiseError: (failure) => showMessage({ type: 'error', title: t('msgType.error'), text: errorText(t, failure) }),
      confirm: (title, text, variant, action) => set('confirmation')({ title, text, variant, action }),
      closeConfirmation: () => set('confirmation')(null),
      setSlideshowOpen: set('slideshowOpen'),
      setGuideOpen: set('guideOpen'),
      openPrint: (photoId, photo = null) => set('print')({ photoId, photo }),
      closePrint: () => set('print')(null),
      setSettingsOpen: set('settingsOpen'),
      setUpgradeLimit: set('upgradeLimit'),
      openGalleryWizard: (presets) => dispatch({ type: 'galleryWizardOpened', presets }),
      closeGalleryWizard: () => set('galleryWizardOpen')(false),
      togglePanels: () => dispatch({ type: 'panelsToggled' }),
      expandPanels: () => set('panelsCollapsed')(false),
    }
  }, [t])
  const value = useMemo(() => ({ ...state, ...operations }), [state, operations])
  return <DialogsContext.Provider value={value}>{children}</DialogsContext.Provider>
}

export function useDialogs() {
  const value = useContext(DialogsContext)
  if (value === null) throw new Error('useDialogs needs a DialogsProvider')
  return value
}
