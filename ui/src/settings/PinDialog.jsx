import { useId, useRef, useState } from 'react'
import { errorText, parseCommandError } from '../api/bridge.js'
import { setScreensaverPin } from '../api/commands.js'
import { Modal } from '../components/Modal.jsx'
import { useTranslate } from '../i18n/LanguageProvider.jsx'

const PIN = /^\d{4}$/

// The refusals that mean the current PIN was not shown: a wrong one, or a try
// during the wait that wrong ones started.
const CURRENT_PIN_REFUSALS = ['SCREENSAVER_PIN_WRONG', 'SCREENSAVER_PIN_WAIT']

const TITLES = { current: 'settings.pinCurrentTitle', new: 'settings.pinNewTitle', confirm: 'settings.pinConfirmTitle' }
const DESCRIPTIONS = { current: 'settings.pinCurrentDesc', new: 'settings.pinNewDesc', confirm: 'settings.pinConfirmDesc' }

// `mode` "set": the new PIN, then the same again. "change": the current PIN
// first, then as "set"; the native side checks it as the new one is stored.
// "off": the current PIN alone, handed to onTurnOff, which saves the settings
// and throws their refusal. Only a stored PIN (or a saved switch-off) ends it
// with onDone; Escape and the backdrop cancel. The field has the focus from
// the moment the dialog opens, so digits typed at once are not lost.
export function PinDialog({ open, mode = 'set', onDone, onCancel, onTurnOff }) {
  const t = useTranslate()
  const inputId = useId()
  const errorId = useId()
  const firstStep = mode === 'set' ? 'new' : 'current'
  const [step, setStep] = useState(firstStep)
  const [current, setCurrent] = useState('')
  const [first, setFirst] = useState('')
  const [value, setValue] = useState('')
  const [error, setError] = useState(null)
  const [saving, setSaving] = useState(false)
  const inputRef = useRef(null)

  const restart = (shown = null) => {
    setStep(firstStep)
    setCurrent('')
    setFirst('')
    setValue('')
    setError(shown)
  }
  // A refused current PIN asks for it again; any other failure stays on the step.
  const refused = (failure) => {
    const text = errorText(t, failure)
    if (mode !== 'set' && CURRENT_PIN_REFUSALS.includes(parseCommandError(failure).code)) {
      restart(text)
      inputRef.current?.focus()
    } else {
      setError(text)
    }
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
    if (step === 'current' && mode === 'off') {
      setSaving(true)
      try {
        await onTurnOff?.(value)
        restart()
        onDone?.()
      } catch (failure) {
        refused(failure)
      } finally {
        setSaving(false)
      }
      return
    }
    // A step that only keeps what was typed moves on to the next, empty.
    const keepAndGoTo = (keep, next) => {
      keep(value)
      setValue('')
      setError(null)
      setStep(next)
      inputRef.current?.focus()
    }
    if (step === 'current') return keepAndGoTo(setCurrent, 'new')
    if (step === 'new') return keepAndGoTo(setFirst, 'confirm')
    if (value !== first) {
      setError(t('settings.pinErrMismatch'))
      setValue('')
      return
    }
    setSaving(true)
    try {
      await (mode === 'change' ? setScreensaverPin(value, current) : setScreensaverPin(value))
      restart()
      onDone?.()
    } catch (failure) {
      refused(failure)
    } finally {
      setSaving(false)
    }
  }

  const title = step === 'current' && mode === 'off' ? t('settings.pinOffTitle') : t(TITLES[step])
  const submitLabel = step === 'confirm' ? t('settings.set') : mode === 'off' ? t('settings.turnOff') : t('settings.next')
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
          {t(DESCRIPTIONS[step])}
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
            {submitLabel}
          </button>
        </div>
      </form>
    </Modal>
  )
}
