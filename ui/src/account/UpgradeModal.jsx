import { Modal } from '../components/Modal.jsx'
import { useTranslate } from '../i18n/LanguageProvider.jsx'

export function UpgradeModal({ open, limit, onClose }) {
  const t = useTranslate()
  return (
    <Modal
      open={open}
      onClose={onClose}
      label={t('membership.upgradeTitle')}
      backdropClass="upgrade-modal-backdrop"
      panelClass="upgrade-modal"
    >
      <div className="modal-head">
        <h2 className="modal-title">{t('membership.upgradeTitle')}</h2>
        <button type="button" className="modal-close" aria-label={t('common.close')} onClick={() => onClose?.()}>
          ×
        </button>
      </div>
      <p className="upgrade-modal__body">{t('membership.upgradeBody', { limit })}</p>
      <p className="secondary-text">{t('membership.upgradeComingSoon')}</p>
      <div className="modal-footer">
        <button type="button" className="btn primary" onClick={() => onClose?.()}>
          {t('common.close')}
        </button>
      </div>
    </Modal>
  )
}
