import { useId, useRef, useState } from 'react'
import { errorText } from '../api/bridge.js'
import { setScreensaverPin } from '../api/commands.js'
import { Modal } from '../components/Modal.jsx'
import { useTranslate } from '../i18n/LanguageProvider.jsx'

const PIN = /^\d{4}$/

// Two steps: the new PIN, then the same again. Only a stored PIN ends it with
// onDone; Escape and the backdrop cancel. The field has the focus from the
// moment the dialog opens, so digits typed at once are not lost.
export function PinDialog({ open, onDone, onCancel }) {
  const t = useTranslate()
  const inputId = useId()
  const errorId = useId()
  const [step, setStep] = useState('new')
  const [first, setFirst] = useState('')
  const [value, setValue] = useState('')
  const [error, setError] = useState(null)
  const [saving, setSaving] = useState(false)
  const inputRef = useRef(null)

  const restart = () => {
    setStep('new')
    setFirst('')
    setValue('')
    setError(null)
  }
  const cancel = () => {
    restart()
    onCancel?.()
  }

  const submit = async (event) => {
    event.preventDefault()
    if (!PIN.test(value)) {
      setError(t('settings.pinErrLength'))
      return
    }
    if (step === 'new') {
      setFirst(value)
      setValue('')
      setError(null)
      setStep('confirm')
      inputRef.current?.focus()
      return
    }
    if (value !== first) {
      setError(t('settings.pinErrMismatch'))
      setValue('')
      return
    }
    setSaving(true)
    try {
      await setScreensaverPin(value)
      restart()
      onDone?.()
    } catch (failure) {
      setError(errorText(t, failure))
    } finally {
      setSaving(false)
    }
  }

  const title = step === 'new' ? t('settings.pinNewTitle') : t('settings.pinConfirmTitle')
  return (
    <Modal
      open={open}
      onClose={cancel}
      label={title}
      backdropClass="pin-modal-backdrop"
      panelClass="pin-modal"
      initialFocus={inputRef}
    >
      <form onSubmit={submit} noValidate>
        <h2 className="modal-title">{title}</h2>
        <label className="secondary-text" htmlFor={inputId}>
          {step === 'new' ? t('settings.pinNewDesc') : t('settings.pinConfirmDesc')}
        </label>
        <input
          ref={inputRef}
          id={inputId}
          className="form-input pin-modal-input"
          type="password"
          inputMode="numeric"
          maxLength={4}
          value={value}
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? errorId : undefined}
          onChange={(event) => setValue(event.target.value.replace(/\D/g, ''))}
        />
        {error ? (
          <p className="field-error" id={errorId} role="alert">
            {error}
          </p>
        ) : null}
        <div className="modal-footer">
          <button type="button" className="btn ghost" onClick={cancel}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="btn coral" disabled={saving}>
            {step === 'new' ? t('settings.next') : t('settings.set')}
          </button>
        </div>
      </form>
    </Modal>
  )
}
