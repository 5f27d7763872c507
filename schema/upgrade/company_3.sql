/*
 * Company database, version 3: closed periods. The books are closed up to a date: end-of-day
 * records dated on or before it, and their lines, can no longer be added, changed or deleted,
 * whichever program or workstation tries. Every change of the closing date is a new row of
 * DONEM_KAPANIS; the row with the highest ID holds the date in force, and no row means nothing
 * is closed. Moving the date back (reopening) needs a reason. The rows are never changed.
 */
CREATE GENERATOR GEN_DONEM_KAPANIS_ID;

CREATE TABLE DONEM_KAPANIS (
    ID                INTEGER NOT NULL,
    KAPANIS_TARIHI    DATE NOT NULL,
    ONCEKI_TARIH      DATE,
    DEGISTIREN        VARCHAR(100),
    ISTASYON          VARCHAR(100),
    DEGISTIRME_TARIH  TIMESTAMP,
    GEREKCE           VARCHAR(250),
    CONSTRAINT PK_DONEM_KAPANIS PRIMARY KEY (ID)
);

CREATE DESCENDING INDEX IDX_DONEM_KAPANIS_ID_DESC ON DONEM_KAPANIS (ID);

CREATE EXCEPTION E_DONEM_KAPALI
    'Dönem kapalı: @1 ve öncesine ait gün sonu kayıtları eklenemez, değiştirilemez, silinemez.';
CREATE EXCEPTION E_DONEM_GEREKCE
    'Kapanış tarihi geri alınırken (dönem yeniden açılırken) bir gerekçe yazılmalı.';
CREATE EXCEPTION E_DONEM_DEGISMEZ
    'Dönem kapanışı kayıtları değiştirilemez ve silinemez; yeni bir kapanış tarihi girin.';

SET TERM ^ ;

/* The closing date in force; NULL when nothing is closed. */
CREATE FUNCTION DONEM_KAPANIS_TARIHI
RETURNS DATE
AS
BEGIN
    RETURN (SELECT FIRST 1 K.KAPANIS_TARIHI FROM DONEM_KAPANIS K ORDER BY K.ID DESC);
END^

/* Refuses a write of a record dated ATARIH when that day is closed; 0 otherwise. */
CREATE FUNCTION DONEM_DENETLE (ATARIH DATE)
RETURNS SMALLINT
AS
DECLARE K DATE;
BEGIN
    IF (ATARIH IS NULL) THEN
        RETURN 0;
    K = DONEM_KAPANIS_TARIHI();
    IF (K IS NOT NULL AND ATARIH <= K) THEN
        EXCEPTION E_DONEM_KAPALI USING (LPAD(EXTRACT(DAY FROM K), 2, '0') || '.' ||
                                        LPAD(EXTRACT(MONTH FROM K), 2, '0') || '.' ||
                                        EXTRACT(YEAR FROM K));
    RETURN 0;
END^

/* The same for the record AGUNSONU_ID, whose date is read only while a period is closed. */
CREATE FUNCTION DONEM_KAYIT_DENETLE (AGUNSONU_ID INTEGER)
RETURNS SMALLINT
AS
BEGIN
    IF (DONEM_KAPANIS_TARIHI() IS NULL) THEN
        RETURN 0;
    RETURN DONEM_DENETLE((SELECT G.TARIH FROM TBL_GUNSONU G WHERE G.ID = :AGUNSONU_ID));
END^

/* A record dated in a closed period is neither added, changed nor deleted, and an open record is
   not moved into one. */
CREATE TRIGGER TBL_GUNSONU_DONEM FOR TBL_GUNSONU
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 10
AS
DECLARE R SMALLINT;
BEGIN
    IF (INSERTING OR UPDATING) THEN
        R = DONEM_DENETLE(NEW.TARIH);
    IF (DELETING OR (UPDATING AND NEW.TARIH IS DISTINCT FROM OLD.TARIH)) THEN
        R = DONEM_DENETLE(OLD.TARIH);
END^

/* Nor are the lines of such a record, or lines moved into one. */
CREATE TRIGGER TBL_GUNSONU_DETAY_DONEM FOR TBL_GUNSONU_DETAY
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 10
AS
DECLARE R SMALLINT;
BEGIN
    IF (INSERTING OR UPDATING) THEN
        R = DONEM_KAYIT_DENETLE(NEW.GUNSONU_ID);
    IF (DELETING OR (UPDATING AND NEW.GUNSONU_ID IS DISTINCT FROM OLD.GUNSONU_ID)) THEN
        R = DONEM_KAYIT_DENETLE(OLD.GUNSONU_ID);
END^

/* A new closing date keeps the one it replaces; moving the date back needs a reason. */
CREATE TRIGGER DONEM_KAPANIS_BI FOR DONEM_KAPANIS
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    NEW.ONCEKI_TARIH = DONEM_KAPANIS_TARIHI();
    IF (NEW.DEGISTIRME_TARIH IS NULL) THEN
        NEW.DEGISTIRME_TARIH = LOCALTIMESTAMP;
    /* No text literal here: its character set would follow the file's, and the compiled
       trigger must be the same in every file. */
    IF (NEW.ONCEKI_TARIH IS NOT NULL AND NEW.KAPANIS_TARIHI < NEW.ONCEKI_TARIH AND
        COALESCE(CHAR_LENGTH(TRIM(NEW.GEREKCE)), 0) = 0) THEN
        EXCEPTION E_DONEM_GEREKCE;
END^

/* The closing dates are a record of their own: never changed, never deleted. */
CREATE TRIGGER DONEM_KAPANIS_BUD FOR DONEM_KAPANIS
ACTIVE BEFORE UPDATE OR DELETE POSITION 0
AS
BEGIN
    EXCEPTION E_DONEM_DEGISMEZ;
END^

SET TERM ; ^
