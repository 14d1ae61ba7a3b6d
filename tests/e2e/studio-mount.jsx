// Mounts Print Studio in the running main page the way the main window does,
// and records what reaches the host: exports, closing and alerts.
import { createRoot } from 'react-dom/client'
import { exportPrintImage } from '../../ui/src/api/commands.js'
import { LanguageProvider } from '../../ui/src/i18n/LanguageProvider.jsx'
import { translate } from '../../ui/src/i18n/language.js'
import { PrintStudio } from '../../ui/src/print/PrintStudio.jsx'

const harness = {
  exports: [],
  alerts: [],
  closed: 0,
  root: null,
  mount(photos, initialPhotoId) {
    harness.unmount()
    const host = document.createElement('div')
    host.id = 'print-studio-host'
    document.body.append(host)
    window.alert = (text) => harness.alerts.push(String(text))
    const onExport = async (config) => {
      try {
        const path = await exportPrintImage(config, translate('en', 'print.exportDialogTitle'))
        harness.exports.push({ ok: true, value: path ?? null, config })
      } catch (error) {
        harness.exports.push({ ok: false, error: String(error), config })
      }
    }
    harness.root = createRoot(host)
    harness.root.render(
      <LanguageProvider initialLanguage="en">
        <PrintStudio
          photos={photos}
          initialPhotoId={initialPhotoId}
          onClose={() => {
            harness.closed += 1
            harness.unmount()
          }}
          onExport={onExport}
        />
      </LanguageProvider>,
    )
  },
  unmount() {
    harness.root?.unmount()
    harness.root = null
    document.getElementById('print-studio-host')?.remove()
  },
}

window.__printStudioHarness = harness
