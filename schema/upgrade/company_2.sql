/*
 * Company database, version 2: the list's newest-first index. Files made by earlier
 * installations have it already or not; it is made only when missing.
 */
SET TERM ^ ;

EXECUTE BLOCK AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES
                    WHERE RDB$INDEX_NAME = 'IDX_TBL_GUNSONU_ID_DESC')) THEN
        EXECUTE STATEMENT 'CREATE DESCENDING INDEX IDX_TBL_GUNSONU_ID_DESC ON TBL_GUNSONU (ID)';
END^

SET TERM ; ^
