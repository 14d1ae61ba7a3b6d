import { Modal } from '../components/Modal.jsx'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { SettingsPanel } from './SettingsPanel.jsx'

export function SettingsModal({ open, settings, monitorSummaries, deviceType, membershipPlan, onClose, onChange, onError }) {
  const t = useTranslate()
  return (
    <Modal
      open={open}
      onClose={onClose}
      label={t('settings.title')}
      backdropClass="settings-modal-backdrop"
      panelClass="settings-modal"
    >
      <button type="button" className="modal-close" aria-label={t('common.close')} onClick={() => onClose?.()}>
        ×
      </button>
      <SettingsPanel
        settings={settings}
        monitorSummaries={monitorSummaries}
        deviceType={deviceType}
        membershipPlan={membershipPlan}
        onChange={onChange}
        onError={onError}
      />
    </Modal>
  )
}
