// Editing the settings: shown at once, then saved, the saved payload taking
// their place. Switching the screensaver on with no photo selected for it says
// that it has nothing to show; a failed save is raised as an error. A change
// that must show the current PIN (`proof.currentPin`) shows only once saved,
// and its refusal goes back to the caller, who asked for the PIN.
import { useCallback } from 'react'
import * as api from '../api/commands.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { useDialogs } from './dialogs.jsx'

// `dispatch`: the session's, which takes 'edited' and 'replaced'.
export function useSettingsEdit(settings, dispatch) {
  const t = useTranslate()
  const { showMessage, raiseError } = useDialogs()
  const screensaverWasOn = settings.screensaverEnabled === true
  return useCallback(
    async (next, proof) => {
      if (proof) {
        dispatch({ type: 'replaced', payload: await api.saveSettings(next, proof.currentPin) })
        return
      }
      const switchesScreensaverOn = next.screensaverEnabled === true && !screensaverWasOn
      dispatch({ type: 'edited', edit: (payload) => ({ ...payload, settings: next }) })
      try {
        dispatch({ type: 'replaced', payload: await api.saveSettings(next) })
        if (switchesScreensaverOn) {
          const photos = await api.loadAllSelectedPhotos()
          if (!Array.isArray(photos) || photos.length === 0) {
            showMessage({ type: 'info', title: t('app.screensaverNoImageTitle'), text: t('app.screensaverNoImageMsg') })
          }
        }
      } catch (failure) {
        raiseError(failure)
      }
    },
    [screensaverWasOn, dispatch, t, showMessage, raiseError],
  )
}
